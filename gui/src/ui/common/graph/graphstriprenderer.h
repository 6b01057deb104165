#pragma once

#include <QImage>

#include <functional>
#include <utility>
#include <vector>

class QPainter;

namespace graph {

// Paints a drawing into an image in vertical strips on parallel threads, with the same pixels
// as painting it whole. Each strip is painted wider than its own part, which alone is kept:
// Qt clips a smoothed line that leaves the device and rounds it differently along its whole
// length, so every line that reaches a strip's part must lie inside what that strip paints.
// The strip images are kept for the next drawing.
class StripRenderer {
public:
    using Draw = std::function<void(QPainter& painter)>;
    // The x range (left, right) that the lines reaching the x range [left, right] cover; the
    // lines may be 2 pixels wide.
    using LineExtent = std::function<std::pair<double, double>(double left, double right)>;

    // Clears image to transparent and paints draw into it with an antialiased painter in the
    // image's logical coordinates. draw runs on several threads at once, so it may only read
    // data that nothing changes meanwhile, and must build its own QPainterPaths: a shared path
    // caches its converted form on first use.
    void render(QImage& image, const Draw& draw, const LineExtent& lineExtent);

private:
    std::vector<QImage> mStrips;
};

} // namespace graph
