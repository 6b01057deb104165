#pragma once

#include <algorithm>

namespace graph {

// How a graph places data on the screen: x is held inside the plot, y is held inside only
// where asked (so a line may leave the plot towards a point beyond it).
struct ScreenMapping {
    double xMin = 0.0;
    double xScale = 0.0;
    double left = 0.0;
    double width = 0.0;
    double yMin = 0.0;
    double yScale = 0.0;
    double top = 0.0;
    double height = 0.0;

    double screenX(double x) const
    {
        const double fx = std::clamp((x - xMin) * xScale, 0.0, 1.0);
        return left + fx * width;
    }

    double screenY(double y, bool clampToPlot) const
    {
        double fy = (y - yMin) * yScale;
        if (clampToPlot)
            fy = std::clamp(fy, 0.0, 1.0);
        return top + height - height * fy;
    }
};

} // namespace graph
