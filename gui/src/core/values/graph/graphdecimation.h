#pragma once

#include "core/values/graph/graphdataset.h"
#include "core/values/graph/graphscreenmapping.h"

#include <QPointF>

#include <cstddef>
#include <vector>

namespace graph {

// Of the screen points (x ascending) that fall into one pixel column, keeps the first, the
// highest, the lowest and the last, in their order. A 1-pixel line through the result covers
// the same pixels, at no more than four points per column however long the series is.
std::vector<QPointF> decimateColumns(const std::vector<QPointF>& points);

// The same as decimateColumns of points[first..last] mapped to the screen (y held inside the plot
// for the first point, or for all with clampAll), found straight from the data: the points of
// each column by binary search on x, their extremes in one pass, and only the kept points
// mapped. first and last must lie inside points.
std::vector<QPointF> decimatedColumns(const std::vector<Point>& points, std::size_t first, std::size_t last,
                                      const ScreenMapping& mapping, bool clampAll);

// The outline of the area below the points: the highest point of each pixel column, held from
// the column's first to its last x. Filling below it matches filling below the line, whose
// stroke covers each column's span, while a scanline meets only a few edges.
std::vector<QPointF> columnTops(const std::vector<QPointF>& points);

} // namespace graph
