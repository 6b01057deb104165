#include "ui/common/graph/graphaxis.h"

#include <cmath>
#include <limits>

namespace graph {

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
    return std::isfinite(step) && std::fabs(step) < 1.0 ? 2 : 0;
}

} // namespace graph
