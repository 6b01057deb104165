/*
 * Stores samples as they arrive, widens the bounds with each one, and answers lookups by x. Both
 * lookups share one binary search for the first sample beyond x, so they need the samples in
 * ascending x.
 */
#include "core/values/graph/graphdataset.h"

#include <algorithm>
#include <utility>

namespace graph {

namespace {

std::vector<Point>::const_iterator firstAfter(const std::vector<Point>& points, double x)
{
    // Among samples with equal x the search passes all of them, so the lookups use the one added
    // last.
    return std::upper_bound(points.begin(), points.end(), x,
                            [](double value, const Point& p) { return value < p.x; });
}

} // namespace

DataSet::DataSet(std::string setName) : name(std::move(setName)) {}

void DataSet::addPoint(double x, double y, int32_t flag)
{
    // Strict comparisons: a NaN never widens the bounds.
    if (x < minX)
        minX = x;
    if (x > maxX)
        maxX = x;
    if (y < minY)
        minY = y;
    if (y > maxY)
        maxY = y;
    points.push_back({x, y, flag});
}

double DataSet::valueAt(double x) const
{
    if (points.empty())
        return defaultValue;
    auto next = firstAfter(points, x);
    if (next == points.end())
        return points.back().y;
    if (next == points.begin())
        return next->y;
    const Point& before = *(next - 1);
    // The divisor is positive, since before.x <= x < next->x. Between (2, 10) and (4, 20), x = 3
    // gives t = 0.5 and y = 15.
    double t = (x - before.x) / (next->x - before.x);
    return (1.0 - t) * before.y + t * next->y;
}

const Point* DataSet::pointBefore(double x) const
{
    auto next = firstAfter(points, x);
    if (next == points.begin())
        return nullptr;
    return &*(next - 1);
}

} // namespace graph
