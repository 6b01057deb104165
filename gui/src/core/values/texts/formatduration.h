#pragma once

#include <QString>

#include <cstdint>

// Elapsed time as "h:mm:ss" (hours unpadded, not wrapped at 24) with fractionDigits digits of the
// second appended when above 0 (".45" for 2). A negative count gives the placeholder.
QString formatDuration(int64_t milliseconds, int fractionDigits, const QString& placeholder);
