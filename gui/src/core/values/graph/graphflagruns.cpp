/*
 * Prepares a series for drawing as coloured stretches: one function derives from the usual sample
 * spacing how large a step counts as a pause, the other cuts the series at pauses and colour
 * changes.
 */
#include "core/values/graph/graphflagruns.h"

#include <algorithm>

namespace graph {

double gapThreshold(const std::vector<Point>& points)
{
    std::vector<double> steps;
    steps.reserve(points.size());
    for (std::size_t k = 1; k < points.size(); ++k) {
        double step = points[k].x - points[k - 1].x;
        if (step > 0.0)
            steps.push_back(step);
    }
    if (steps.empty())
        return 0.0;
    // For an even count this is the upper of the two middle steps. Steps 1, 1, 2, 10 give 2 and a
    // threshold of 6, so the step of 10 is a pause.
    auto median = steps.begin() + std::ptrdiff_t(steps.size() / 2);
    std::nth_element(steps.begin(), median, steps.end());
    return *median * 3.0;
}

std::vector<FlagRun> flagRuns(const std::vector<Point>& points, double threshold,
                              const std::function<QColor(const Point&)>& colourOf)
{
    auto withinGap = [&](std::size_t k) {
        return threshold <= 0.0 || points[k + 1].x - points[k].x <= threshold;
    };

    std::vector<FlagRun> runs;
    const std::size_t n = points.size();
    std::size_t start = 0;
    while (start < n) {
        const QColor colour = colourOf(points[start]);
        std::size_t last = start;
        // Points of the start's flag have its colour without asking; colours are compared only
        // where the flag changes.
        auto hasColour = [&](std::size_t k) {
            return points[k].flag == points[start].flag || colourOf(points[k]) == colour;
        };
        // The test looks at last, not at the point after it, so the run also takes in the first
        // point of the next colour. Flags 0, 0, 1, 1 with two colours give the runs 0 to 2 and 2
        // to 3.
        while (last + 1 < n && withinGap(last) && hasColour(last))
            ++last;
        runs.push_back({start, last});
        if (last + 1 >= n)
            break;
        // Runs share their boundary point, except across a pause.
        start = (withinGap(last) && last > start) ? last : last + 1;
    }
    return runs;
}

} // namespace graph
