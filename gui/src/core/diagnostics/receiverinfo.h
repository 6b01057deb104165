#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// What a receiving server offers for being dialled.
struct ReceiverInfo {
    int state = 0; // 1 once filled
    QString name;
    std::vector<std::string> addresses;
    std::vector<uint16_t> ports;
    std::vector<uint16_t> otherPorts;
    std::string publicKey;
    uint64_t flags = 0;
};
