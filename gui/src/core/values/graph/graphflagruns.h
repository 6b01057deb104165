#pragma once

#include "core/values/graph/graphdataset.h"

#include <QColor>

#include <cstddef>
#include <functional>
#include <vector>

namespace graph {

// Three times the median positive step between consecutive x values: a larger step is a
// pause in the series. 0 (no pause detection) for fewer than two points or no positive step.
double gapThreshold(const std::vector<Point>& points);

// Indices [first, last] of one stretch of a flag area drawn in one colour.
struct FlagRun {
    std::size_t first = 0;
    std::size_t last = 0;
};

// Splits the points into stretches of one colour. A stretch ends after the first point of
// another colour, which also starts the next stretch, or before a pause, which is left empty.
// colourOf must depend on the point's flag alone.
std::vector<FlagRun> flagRuns(const std::vector<Point>& points, double gapThreshold,
                              const std::function<QColor(const Point&)>& colourOf);

} // namespace graph
