#pragma once

#include "core/values/graph/graphdataset.h"

#include <cstddef>
#include <vector>

namespace graph {

// Output size of lttb: the first point, 478 chosen points and the last point.
constexpr std::size_t kLttbTarget = 480;

// Largest-Triangle-Three-Buckets reduction to kLttbTarget points; smaller sets come back as copies.
DataSet lttb(const DataSet& set);

// Index in [first, end) of the point that spans the largest triangle with the anchor and the
// mean (avgX, avgY) of the following bucket; the first one wins a tie.
std::size_t largestTriangle(const std::vector<Point>& points, std::size_t first, std::size_t end,
                            const Point& anchor, double avgX, double avgY);

// One point for the samples [first, end): mean x, y weighted by each sample's gap to its
// successor (capped at the bucket width), and the flag that holds the most weight.
// Samples with a non-finite x or y are left out.
Point bucketAggregate(const std::vector<Point>& points, std::size_t first, std::size_t end,
                      double bucketWidth);

} // namespace graph
