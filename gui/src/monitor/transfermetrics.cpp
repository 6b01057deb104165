#include "monitor/transfermetrics.h"

#include <algorithm>

namespace monitor {

int64_t estimateRemainingMs(uint64_t remainingBytes, double rateKbps, const QDateTime& base)
{
    if (!(rateKbps >= 1.0))
        return -1;
    const double seconds = static_cast<double>(remainingBytes) / (rateKbps * 1000.0 * 0.125);
    // About 292 years; keeps the conversion defined for absurd inputs.
    const auto whole = static_cast<qint64>(std::min(seconds, 9.2e9));
    const QDateTime eta = base.addSecs(whole);
    return std::max<qint64>(0, base.msecsTo(eta));
}

} // namespace monitor
