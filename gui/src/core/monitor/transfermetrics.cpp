/*
 * Does the time arithmetic for transfer metrics on plain numbers, with fixed answers for missing
 * input.
 */
#include "core/monitor/transfermetrics.h"

#include <algorithm>

namespace monitor {

int64_t estimateRemainingMs(uint64_t remainingBytes, double rateKbps, bool haveBase)
{
    // Written as a negated test so that NaN also ends here.
    if (!(rateKbps >= 1.0))
        return -1;
    if (!haveBase)
        return 0;
    // 8000 kbit/s is 1,000,000 bytes/s, so 2,500,000 bytes take 2.5 s, cut to 2000 ms.
    const double seconds = static_cast<double>(remainingBytes) / (rateKbps * 1000.0 * 0.125);
    // About 292 years; keeps the conversion defined for absurd inputs.
    return static_cast<int64_t>(std::min(seconds, 9.2e9)) * 1000;
}

int64_t elapsedBetween(uint64_t fromMicros, uint64_t toMicros)
{
    const uint64_t unset = UINT64_MAX;
    if (fromMicros == unset || toMicros == unset)
        return 0;
    const auto from = static_cast<int64_t>(fromMicros / 1000);
    const auto to = static_cast<int64_t>(toMicros / 1000);
    return std::max<int64_t>(0, to - from);
}

} // namespace monitor
