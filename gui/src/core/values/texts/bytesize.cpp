/*
 * Finds the power of 1024 by logarithm and scales the count by it; zero, which has no logarithm,
 * returns early.
 */
#include "core/values/texts/bytesize.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kUnits[] = {"B", "K", "M", "G", "T", "P", "E", "Z", "Y"};

} // namespace

int ByteSize::unitPower() const
{
    if (bytes == 0)
        return 0;
    int power = int(std::log(double(bytes)) / std::log(1024.0));
    return std::min(power, 8);
}

QString ByteSize::toString() const
{
    // The power is taken before rounding, so 1 M - 1 reads "1024.00 K".
    int power = unitPower();
    double value = double(bytes) / std::pow(1024.0, power);
    // Plain bytes have no fraction: 512 gives "512 B", while 1536 / 1024 gives "1.50 K".
    int decimals = power > 0 ? precision : 0;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(QLatin1String(kUnits[power]));
}
