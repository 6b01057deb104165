/*
 * Splits the image into columns, paints each into its own wider strip image and copies the middle
 * part back. A narrow image or a single thread takes the direct path instead.
 */
#include "ui/common/graph/graphstriprenderer.h"

#include "core/values/graph/graphparallel.h"

#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace graph {

namespace {

constexpr int kMinStripWidth = 160;
constexpr int kMaxStrips = 6;
constexpr double kLineReach = 2.0; // half the widest pen plus its smoothed edge
constexpr int kMargin = 8;

} // namespace

void StripRenderer::render(QImage& image, const Draw& draw, const LineExtent& lineExtent)
{
    const int width = image.width();
    const int height = image.height();
    // Below 320 pixels there is one strip; 1000 pixels allow six, if the machine has as many
    // threads. The lower bound of 1 also covers a width of zero.
    const int strips = std::clamp(std::min(width / kMinStripWidth, QThread::idealThreadCount()), 1, kMaxStrips);
    if (strips == 1) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        return;
    }
    const qreal ratio = image.devicePixelRatio();
    // Sized before the threads start, so that each only touches its own element.
    mStrips.resize(std::size_t(strips));
    // bits() may detach a shared image, so it is called once, ahead of the threads.
    uchar* const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const int pixelBytes = image.depth() / 8;
    runInParallel(strips, [&](int k) {
        // A strip ends where the next one begins, so rounding leaves no gap or overlap: 1000
        // pixels in six strips give 0 to 166, then 166 to 333.
        const int first = width * k / strips;
        const int end = width * (k + 1) / strips;
        const std::pair<double, double> lines = lineExtent(first / ratio - kLineReach, end / ratio + kLineReach);
        auto pixelOf = [&](double x, int otherwise) {
            // Clamps before the cast, so a far-off line cannot overflow int; an infinite bound
            // falls back to the strip's own edge.
            return std::isfinite(x) ? int(std::clamp(x * ratio, 0.0, double(width))) : otherwise;
        };
        // With first at 166 and a line starting at pixel 100, painting starts at 92.
        const int paintedFirst = std::max(0, std::min(first, pixelOf(lines.first, first)) - kMargin);
        const int paintedEnd = std::min(width, std::max(end, pixelOf(lines.second, end) + 1) + kMargin);
        QImage& strip = mStrips[std::size_t(k)];
        if (strip.size() != QSize(paintedEnd - paintedFirst, height) || strip.format() != image.format())
            strip = QImage(paintedEnd - paintedFirst, height, image.format());
        strip.setDevicePixelRatio(ratio);
        strip.fill(Qt::transparent);
        {
            // The inner block ends the painter before the strip's pixels are read.
            QPainter painter(&strip);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(-paintedFirst / ratio, 0.0);
            draw(painter);
        }
        // Skips the extra pixels painted on the left.
        const std::size_t offset = std::size_t(first - paintedFirst) * std::size_t(pixelBytes);
        const std::size_t bytes = std::size_t(end - first) * std::size_t(pixelBytes);
        for (int y = 0; y < height; ++y)
            std::memcpy(bits + y * bytesPerLine + first * pixelBytes, strip.constScanLine(y) + offset, bytes);
    });
}

} // namespace graph
