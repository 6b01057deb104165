/*
 * Picks round axis bounds and steps with niceNumber(), and formats time labels with just enough
 * digits to tell neighbouring ticks apart.
 */
#include "ui/common/graph/graphaxis.h"

#include "core/values/texts/formatduration.h"

#include <cmath>
#include <limits>

namespace graph {

// Splits x into a power of ten and a fraction from 1 up to 10, then rounds the fraction. x must be
// above zero for the logarithm.
double niceNumber(double x, bool nearest)
{
    double exponent = std::floor(std::log10(x));
    double power = std::pow(10.0, exponent);
    double fraction = x / power;
    double nice;
    if (nearest) {
        if (fraction < 1.5)
            nice = 1.0;
        else if (fraction < 3.0)
            nice = 2.0;
        else if (fraction < 7.0)
            nice = 5.0;
        else
            nice = 10.0;
    } else {
        if (fraction <= 1.0)
            nice = 1.0;
        else if (fraction <= 2.0)
            nice = 2.0;
        else if (fraction <= 5.0)
            nice = 5.0;
        else
            nice = 10.0;
    }
    return nice * power;
}

AxisRange niceAxis(double min, double max, int tickCount)
{
    AxisRange result;
    const double largest = std::numeric_limits<double>::max();
    if (min == max || min == largest || max == -largest)
        return result;
    // Divides by tickCount - 1, so at least two ticks are needed. For 3 to 97 with 6 ticks the
    // range 94 becomes 100 and the step 20, which gives 0 to 100.
    double range = niceNumber(max - min, false);
    double step = niceNumber(range / double(tickCount - 1), true);
    result.min = std::floor(min / step) * step;
    result.max = std::ceil(max / step) * step;
    result.step = step;
    return result;
}

int timeLabelDigits(double min, double max, int tickCount)
{
    if (tickCount < 2)
        return 0;
    const double step = (max - min) / double(tickCount - 1);
    // A single instant has no ticks apart to tell from each other.
    if (!std::isfinite(step) || std::fabs(step) >= 1.0 || step == 0.0)
        return 0;
    // Two seconds over 5 ticks is a step of 0.5 and gives 2 digits; 0.02 seconds gives 0.005 and 3
    // digits.
    return std::fabs(step) >= 0.01 ? 2 : 3;
}

std::vector<QString> timeLabels(double min, double max, int tickCount)
{
    std::vector<QString> labels;
    const int digits = timeLabelDigits(min, max, tickCount);
    QString previous;
    for (int i = 0; i < tickCount; ++i) {
        const double seconds = tickCount < 2 ? min : min + i * (max - min) / (tickCount - 1);
        const double ms = seconds * 1000.0;
        // Keeps the cast within int64_t; a larger value or NaN fails the comparison and is passed
        // as -1.
        QString text = formatDuration(std::fabs(ms) < 9.0e18 ? int64_t(ms) : -1, digits, QString());
        labels.push_back(text == previous ? QString() : text);
        // Holds the full text even when the label was left empty, so a run of equal times shows
        // only its first.
        previous = text;
    }
    return labels;
}

} // namespace graph
