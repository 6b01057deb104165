/*
 * Measures contrast by turning sRGB channels into linear light and weighting them into a
 * luminance. When a colour falls short of the wanted ratio, it is blended stepwise towards black
 * or white and measured again after each step.
 */
#include "widgets/src/contrast.h"

#include <cmath>

namespace contrast {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mixed(const QColor& from, const QColor& to, double share)
{
    const auto channel = [share](double a, double b) { return a + (b - a) * share; };
    return QColor::fromRgbF(float(channel(from.redF(), to.redF())), float(channel(from.greenF(), to.greenF())),
                            float(channel(from.blueF(), to.blueF())));
}

} // namespace

double relativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ratio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& colour, const QColor& background, double minimum)
{
    if (ratio(colour, background) >= minimum)
        return colour;
    // Black and white contrast about equally with luminance 0.18: 0.23 / 0.05 and 1.05 / 0.23 are
    // both near 4.6. Above it black gives the higher ratio, below it white.
    const QColor target = relativeLuminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    // Twenty steps towards black or white: the first shade that reads well enough.
    for (int step = 1; step <= 20; ++step) {
        const QColor shade = mixed(colour, target, step / 20.0);
        if (ratio(shade, background) >= minimum)
            return shade.toRgb();
    }
    // Reached when even the full blend misses the minimum, which happens with a minimum of 5 near
    // that luminance.
    return target;
}

} // namespace contrast
