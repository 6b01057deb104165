#pragma once

#include <QString>

#include <cstdint>

// A byte count as a short text in powers of 1024 ("1.50 K").
struct ByteSize {
    uint64_t bytes = 0;
    int precision = 2; // decimals for every unit above plain bytes

    QString toString() const;
    int unitPower() const; // 0 (B) to 8 (Y)
};
