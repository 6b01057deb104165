#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace graph {

// One sample: x is time in seconds, flag a small category code (-1 when the sample has none).
struct Point {
    double x = 0.0;
    double y = 0.0;
    int32_t flag = -1;
};

// A named series of samples with the bounds of the samples added so far.
// Callers add x in ascending order; the lookups rely on it.
class DataSet {
public:
    explicit DataSet(std::string setName = "unnamed");

    void addPoint(double x, double y, int32_t flag = -1);

    // The y at x, interpolated between neighbours; held flat outside the samples.
    double valueAt(double x) const;

    // The last point whose x is not greater than x, or null.
    const Point* pointBefore(double x) const;

    bool empty() const { return points.empty(); }

    std::string name;
    std::vector<Point> points;
    double defaultValue = 0.0;
    double minY = std::numeric_limits<double>::max();
    double maxY = -std::numeric_limits<double>::max();
    double minX = std::numeric_limits<double>::max();
    double maxX = -std::numeric_limits<double>::max();
};

} // namespace graph
