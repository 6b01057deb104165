/*
 * Thins a long line to a few points per pixel column before it is drawn. Two of the functions walk
 * points already mapped to the screen, run by run through columnEnd; decimatedColumns starts from
 * data samples and maps them itself. All of them take a column to be one contiguous run, which
 * holds only while x ascends.
 */
#include "core/values/graph/graphdecimation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace graph {

namespace {

// End (exclusive) of the run of points from first on that fall into one pixel column.
std::size_t columnEnd(const std::vector<QPointF>& points, std::size_t first)
{
    const double column = std::floor(points[first].x());
    std::size_t end = first + 1;
    while (end < points.size() && std::floor(points[end].x()) == column)
        ++end;
    // The run holds at least the point at first, so the callers' loops always advance.
    return end;
}

} // namespace

std::vector<QPointF> decimateColumns(const std::vector<QPointF>& points)
{
    std::vector<QPointF> kept;
    kept.reserve(std::min<std::size_t>(points.size(), 4096));
    std::size_t first = 0;
    while (first < points.size()) {
        const std::size_t last = columnEnd(points, first) - 1;
        std::size_t low = first;
        std::size_t high = first;
        for (std::size_t k = first + 1; k <= last; ++k) {
            if (points[k].y() < points[low].y())
                low = k;
            if (points[k].y() > points[high].y())
                high = k;
        }
        // The four indices ascend, so comparing neighbours is enough to drop duplicates. A run 10
        // to 15 with low 13 and high 10 gives 10, 10, 13, 15 and keeps three points.
        std::size_t chosen[] = {first, std::min(low, high), std::max(low, high), last};
        for (std::size_t i = 0; i < 4; ++i) {
            if (i == 0 || chosen[i] != chosen[i - 1])
                kept.push_back(points[chosen[i]]);
        }
        first = last + 1;
    }
    return kept;
}

std::vector<QPointF> decimatedColumns(const std::vector<Point>& points, std::size_t first, std::size_t last,
                                      const ScreenMapping& mapping, bool clampAll)
{
    auto columnOf = [&](std::size_t k) { return std::floor(mapping.screenX(points[k].x)); };
    // Here first is the start of the whole range, not of a column: only that one sample is clamped
    // without clampAll.
    auto screenYOf = [&](std::size_t k) { return mapping.screenY(points[k].y, clampAll || k == first); };
    std::vector<QPointF> kept;
    std::size_t begin = first;
    while (begin <= last) {
        // x ascends, so the column's points are the run before the first point of a later column.
        // Its end is bracketed by steps that double from begin before the binary search: a search
        // over the whole rest of a long series would miss the cache at nearly every probe.
        const double column = columnOf(begin);
        std::size_t end = begin + 1;
        std::size_t beyond = last + 1;
        // Samples from begin up to end are known to be in the column. From end = 101 the probes
        // are 102, 105 and 110, with end moving to 103, 106 and 111 while they hit. A miss becomes
        // the upper limit for the binary search.
        for (std::size_t step = 1; end + step < beyond; step *= 2) {
            if (columnOf(end + step) != column) {
                beyond = end + step;
                break;
            }
            end += step + 1;
        }
        while (end < beyond) {
            const std::size_t middle = end + (beyond - end) / 2;
            if (columnOf(middle) == column)
                end = middle + 1;
            else
                beyond = middle;
        }
        std::size_t low = begin;
        std::size_t high = begin;
        double lowY = screenYOf(begin);
        double highY = lowY;
        for (std::size_t k = begin + 1; k < end; ++k) {
            // k lies past begin and so is never first, which leaves clampAll alone to decide.
            const double y = mapping.screenY(points[k].y, clampAll);
            if (y < lowY) {
                low = k;
                lowY = y;
            }
            if (y > highY) {
                high = k;
                highY = y;
            }
        }
        const std::size_t chosen[] = {begin, std::min(low, high), std::max(low, high), end - 1};
        for (std::size_t i = 0; i < 4; ++i) {
            if (i == 0 || chosen[i] != chosen[i - 1])
                kept.emplace_back(mapping.screenX(points[chosen[i]].x), screenYOf(chosen[i]));
        }
        begin = end;
    }
    return kept;
}

std::vector<QPointF> columnTops(const std::vector<QPointF>& points)
{
    std::vector<QPointF> tops;
    std::size_t first = 0;
    while (first < points.size()) {
        const std::size_t end = columnEnd(points, first);
        double top = points[first].y();
        for (std::size_t k = first + 1; k < end; ++k)
            top = std::min(top, points[k].y());
        // Screen y grows downwards, so the smallest y is the highest point. A column with (5.1,
        // 40), (5.5, 30) and (5.9, 35) becomes (5.1, 30) and (5.9, 30).
        tops.emplace_back(points[first].x(), top);
        if (end - first > 1)
            tops.emplace_back(points[end - 1].x(), top);
        first = end;
    }
    return tops;
}

} // namespace graph
