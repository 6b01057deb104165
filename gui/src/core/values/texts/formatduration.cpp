#include "core/values/texts/formatduration.h"

#include <cmath>

namespace {

// The fraction of the second, cut (not rounded) to the given digits: rounding 0.999 up would
// show a whole second too little, as the seconds are not carried.
QString fractionText(int64_t milliseconds, int digits)
{
    int64_t fractionMs = milliseconds % 1000;
    double fraction;
    if (digits < 3) {
        double unit = std::pow(10.0, 3 - digits);
        fraction = std::floor(double(fractionMs) / unit) / std::pow(10.0, digits);
    } else {
        fraction = double(fractionMs) / 1000.0;
    }
    return QString::number(fraction, 'f', digits).right(3);
}

} // namespace

QString formatDuration(int64_t milliseconds, int fractionDigits, const QString& placeholder)
{
    if (milliseconds < 0)
        return placeholder;
    // Whole units from the integer count: no overflow or rounding on long durations.
    int64_t hours = milliseconds / 3600000;
    int64_t minutes = (milliseconds / 60000) % 60;
    int64_t seconds = (milliseconds / 1000) % 60;
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(hours)
                       .arg(minutes, 2, 10, QLatin1Char('0'))
                       .arg(seconds, 2, 10, QLatin1Char('0'));
    if (fractionDigits > 0)
        text += fractionText(milliseconds, fractionDigits);
    return text;
}
