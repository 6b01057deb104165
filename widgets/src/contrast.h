#pragma once

#include <QColor>

// Readability of a colour against another, as the relative luminance of sRGB colours defines it.
namespace contrast {

// Relative luminance, 0 for black to 1 for white.
double relativeLuminance(const QColor& colour);

// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double ratio(const QColor& a, const QColor& b);

// Text needs 4.5:1; anti-aliased glyphs paint lighter edges, so colours chosen for text aim at 5.
constexpr double kTextTarget = 5.0;

// The colour itself when it reaches the minimum ratio against the background; otherwise the
// nearest shade of it (darker on a light background, lighter on a dark one) that does.
QColor readableOn(const QColor& colour, const QColor& background, double minimum = kTextTarget);

} // namespace contrast
