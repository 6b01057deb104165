#pragma once

#include <QImage>

#include <functional>
#include <vector>

class QPainter;

namespace graph {

// Paints a drawing into an image in vertical strips on parallel threads, with the same pixels
// as painting it whole. Each strip is painted with a margin on both sides, which is dropped:
// Qt clips a line at the device's edge with rounded end points, which would change the pixels
// next to a seam. The strip images are kept for the next drawing.
class StripRenderer {
public:
    // Clears image to transparent and paints draw into it with an antialiased painter in the
    // image's logical coordinates. draw runs on several threads at once, so it may only read
    // data that nothing changes meanwhile, and must build its own QPainterPaths: a shared path
    // caches its converted form on first use.
    void render(QImage& image, const std::function<void(QPainter&)>& draw);

private:
    std::vector<QImage> mStrips;
};

} // namespace graph
