#pragma once

namespace graph {

struct AxisRange {
    double min = 0.0;
    double max = 1.0;
    double step = 0.0;
};

// Heckbert's nice numbers: 1, 2, 5 or 10 times a power of ten; nearest, or the smallest one
// not below x.
double niceNumber(double x, bool nearest);

// Loose labelling of [min, max] with about tickCount ticks. An empty or degenerate range (also
// the bounds of an empty DataSet) gives {0, 1, 0}.
AxisRange niceAxis(double min, double max, int tickCount);

// Fraction digits of the time axis' labels (seconds from min to max over tickCount ticks): 0 while
// neighbouring ticks are a second or more apart, else 2, so that no two labels read the same.
int timeLabelDigits(double min, double max, int tickCount);

} // namespace graph
