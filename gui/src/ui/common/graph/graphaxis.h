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

} // namespace graph
