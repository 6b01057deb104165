#pragma once

#include <QString>

#include <vector>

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
// neighbouring ticks are a second or more apart, 2 down to a hundredth, else 3.
int timeLabelDigits(double min, double max, int tickCount);

// The labels under the tickCount ticks from min to max seconds. A label that would read as the
// one before it stays empty, so a span too short for its ticks never repeats one time.
std::vector<QString> timeLabels(double min, double max, int tickCount);

} // namespace graph
