// The graph's series as drawn: flag areas, line series and their paths, the markers, and the
// readout under the pointer.
#include "ui/common/graph/graphwidget.h"

#include "core/values/graph/graphdecimation.h"
#include "core/values/graph/graphflagruns.h"
#include "core/values/graph/graphparallel.h"
#include "core/values/texts/formatduration.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The gap in pixels between neighbouring read-out texts; paintHover() uses it both to add up the
// total width and to step from text to text, so the two stay in agreement.
constexpr double kReadoutSpacing = 7.0;

// Whole milliseconds of a time in seconds; -1 (shown as no text) when it has none.
int64_t wholeMilliseconds(double seconds)
{
    // The limit lies just below the largest int64_t, about 9.22e18, so the cast cannot overflow.
    // NaN and infinity fail the comparison too and give -1. The cast drops the fraction: 1.2345 s
    // gives 1234.
    const double ms = seconds * 1000.0;
    return std::fabs(ms) < 9.0e18 ? int64_t(ms) : -1;
}

std::vector<QLineF> segmentsThrough(const std::vector<QPointF>& points)
{
    // Joins each point to the next, so n points give n - 1 segments, and one point or none gives
    // an empty list.
    std::vector<QLineF> segments;
    segments.reserve(points.size());
    for (std::size_t k = 1; k < points.size(); ++k)
        segments.emplace_back(points[k - 1], points[k]);
    return segments;
}

// The area from the column tops down to the bottom edge.
QPainterPath areaBelow(const std::vector<QPointF>& tops, double bottom)
{
    // Needs at least one top, as front() and back() are read. The path runs along the tops, down
    // at the last x, back along the bottom and up to the first top.
    QPainterPath area;
    area.addPolygon(QPolygonF(QList<QPointF>(tops.begin(), tops.end())));
    area.lineTo(tops.back().x(), bottom);
    area.lineTo(tops.front().x(), bottom);
    area.closeSubpath();
    return area;
}

// Widens range to the x range covered by the segments (ascending in x) that reach [left, right].
void widenToSegments(std::pair<double, double>& range, const std::vector<QLineF>& segments, double left, double right)
{
    // Two binary searches, which work only while the segments ascend in x. With segments 0-10,
    // 10-20 and 20-30 and the strip [12, 18], the first search skips 0-10 and the second stops at
    // 20-30, so a range of (12, 18) widens to (10, 20). When no segment reaches the strip, the
    // range stays as it was.
    const auto first = std::partition_point(segments.begin(), segments.end(),
                                            [&](const QLineF& s) { return s.x2() < left; });
    const auto end = std::partition_point(first, segments.end(), [&](const QLineF& s) { return s.x1() <= right; });
    if (first == end)
        return;
    range.first = std::min(range.first, first->x1());
    range.second = std::max(range.second, std::prev(end)->x2());
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

// Turns each flag series into shapes in screen coordinates, one for each run that flagRuns()
// returns, so that paintFlagAreas() has nothing left to compute but the path of each fill. The
// shapes hold mapped positions and must be built again when the mapping or the data changes.
void GraphWidget::buildFlagShapes()
{
    mFlagShapes.clear();
    for (int s = 0; s < kSeriesCount; ++s) {
        const std::vector<graph::Point>& points = mSeries[s].points;
        if (mViews[s].style != FlagArea || points.empty())
            continue;
        auto colourOf = [&](const graph::Point& p) { return flagColour(s, p.flag); };
        for (const graph::FlagRun& run : graph::flagRuns(points, mViews[s].gapThreshold, colourOf)) {
            FlagShape shape;
            // The whole run takes the colour of its first point.
            shape.colour = colourOf(points[run.first]);
            // Both ends of a run are inclusive, so equal ends mean a single point, which has no
            // width to fill and becomes a dot.
            if (run.first == run.last) {
                shape.dot = true;
                shape.dotCentre = mapPoint(s, points[run.first], true);
            } else {
                const std::vector<QPointF> drawn = graph::decimatedColumns(points, run.first, run.last, screenMapping(s), true);
                shape.areaTops = graph::columnTops(drawn);
                shape.lineSegments = segmentsThrough(drawn);
            }
            mFlagShapes.push_back(std::move(shape));
        }
    }
}

// Only reads the shapes that buildFlagShapes() left. Each shape sets its own pen and brush,
// because the shape before it may have left either one switched off.
void GraphWidget::paintFlagAreas(QPainter& painter) const
{
    painter.save();
    painter.setClipRect(mPlotRect);
    for (const FlagShape& shape : mFlagShapes) {
        if (shape.dot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(shape.colour);
            painter.drawEllipse(shape.dotCentre, 2.0, 2.0);
            continue;
        }
        // The translucent fill goes first and without a pen, so that the opaque line drawn next
        // lies on top and is the only outline.
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(shape.colour, 0.35));
        painter.drawPath(areaBelow(shape.areaTops, mPlotRect.bottom()));
        painter.setPen(QPen(shape.colour, 2.0, Qt::SolidLine, Qt::FlatCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawLines(shape.lineSegments.data(), int(shape.lineSegments.size()));
    }
    painter.restore();
}

GraphWidget::Range GraphWidget::flagLineExtent(double left, double right) const
{
    // Starting from the strip itself means the result is never narrower than [left, right], even
    // when no line reaches it.
    Range extent{left, right};
    for (const FlagShape& shape : mFlagShapes)
        widenToSegments(extent, shape.lineSegments, left, right);
    return extent;
}

GraphWidget::Range GraphWidget::seriesLineExtent(double left, double right) const
{
    Range extent{left, right};
    for (int s = 0; s < kSeriesCount; ++s) {
        // The same test as in paintLineSeries(), so that only lines which are really drawn widen
        // the extent.
        if (mViews[s].style == Line && !mSeries[s].points.empty())
            widenToSegments(extent, mViews[s].lineSegments, left, right);
    }
    return extent;
}

void GraphWidget::paintMarkers(QPainter& painter)
{
    if (mMarkers.empty() || mPlotRect.width() <= 0.0)
        return;
    painter.save();
    QFont font = painter.font();
    // A font sized in pixels reports a point size of -1 and is left alone. Otherwise the labels
    // are one point smaller, but never below 7: 9 becomes 8, and 7.5 becomes 7.
    if (font.pointSizeF() > 0.0)
        font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1.0));
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    // Starts far to the left of everything, so that the first label cannot be taken for an
    // overlap.
    double previousLabelEnd = -std::numeric_limits<double>::max();
    for (const Marker& marker : mMarkers) {
        if (marker.x < mXMin || marker.x > mXMax)
            continue;
        const double x = mapX(marker.x);
        painter.setPen(QPen(withAlpha(marker.colour, 0.7), 1.5));
        painter.drawLine(QPointF(x, mPlotRect.bottom()), QPointF(x, mPlotRect.top() + 2.0));
        if (marker.text.isEmpty())
            continue;
        const double width = metrics.horizontalAdvance(marker.text) + 10.0;
        const double height = metrics.height() + 2.0;
        double left = x + 3.0;
        // A label that would cross the right edge moves to the other side of its line. With the
        // edge at 700, a line at x = 690 and a width of 50, left would be 693 and the end 743, so
        // left becomes 637.
        if (left + width > mPlotRect.right())
            left = x - 3.0 - width;
        // The marker's line is already drawn; only its label is dropped when it would cross the
        // left edge or start less than 4 pixels after the last label drawn. Markers are taken in
        // list order, so a label to the left of an earlier one is dropped as well.
        if (left < mPlotRect.left() || left < previousLabelEnd + 4.0)
            continue;
        const QRectF box(left, mPlotRect.top() + 2.0, width, height);
        painter.setPen(QPen(marker.colour, 1.0));
        painter.setBrush(mStyle.markerLabelBackground);
        painter.drawRoundedRect(box, height / 2.0, height / 2.0);
        painter.setPen(mStyle.markerLabelText);
        painter.drawText(box, Qt::AlignCenter, marker.text);
        previousLabelEnd = box.right();
    }
    painter.restore();
}

// The series must hold points, which buildInvalidPaths() checks beforehand: n - 1 would wrap
// around for an empty one. The binary searches also need the points in ascending x.
void GraphWidget::buildPaths(int series)
{
    const std::vector<graph::Point>& points = mSeries[series].points;
    const std::size_t n = points.size();
    // One point beyond each end of the x range, when there is one, so the line leaves the plot.
    auto xBelow = [](const graph::Point& p, double x) { return p.x < x; };
    auto xAbove = [](double x, const graph::Point& p) { return x < p.x; };
    const std::size_t firstInside = std::lower_bound(points.begin(), points.end(), mXMin, xBelow) - points.begin();
    // Steps back one point; the max() keeps index 0 from wrapping around. For points at 0, 10, 20,
    // 30 and 40 and the x range 12 to 28, firstInside is 2, so first is 1 (x = 10), while
    // firstBeyond and last are 3 (x = 30).
    const std::size_t first = std::max<std::size_t>(firstInside, 1) - 1;
    const std::size_t firstBeyond = std::upper_bound(points.begin(), points.end(), mXMax, xAbove) - points.begin();
    // When all points lie before the x range, firstBeyond equals n and is cut to the last point.
    // The outer max() keeps last from falling below first.
    const std::size_t last = std::max(first, std::min(firstBeyond, n - 1));

    const std::vector<QPointF> drawn = graph::decimatedColumns(points, first, last, screenMapping(series), false);
    SeriesView& view = mViews[series];
    view.lineSegments = segmentsThrough(drawn);
    view.fillTops = graph::columnTops(drawn);
    // Keeps buildInvalidPaths() from building this series again until the flag is cleared.
    view.pathsValid = true;
}

void GraphWidget::buildInvalidPaths()
{
    // Collected up front so that each parallel call gets a different series and writes only to
    // that series' entry in mViews.
    std::vector<int> invalid;
    for (int s = 0; s < kSeriesCount; ++s) {
        if (mViews[s].style == Line && !mSeries[s].points.empty() && !mViews[s].pathsValid)
            invalid.push_back(s);
    }
    // Each series' paths come from its own data alone.
    graph::runInParallel(int(invalid.size()), [&](int k) { buildPaths(invalid[std::size_t(k)]); });
}

void GraphWidget::paintLineSeries(QPainter& painter) const
{
    // One flag area with points is enough to leave out the gradient fills of all line series;
    // their lines are still drawn.
    const bool flagAreas = anySeriesWithPoints(FlagArea);
    for (int s = 0; s < kSeriesCount; ++s) {
        if (mViews[s].style != Line || mSeries[s].points.empty())
            continue;
        const QColor colour = mStyle.seriesColours[s];
        if (!flagAreas) {
            QLinearGradient gradient(QPointF(0.0, mPlotRect.bottom()), QPointF(0.0, mPlotRect.top()));
            gradient.setColorAt(0.0, withAlpha(colour, 0.0));
            gradient.setColorAt(1.0, withAlpha(colour, 0.16));
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            // The faint fill's edge lies under the line; smoothing it would cost more than the
            // line itself.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.drawPath(areaBelow(mViews[s].fillTops, mPlotRect.bottom()));
            painter.setRenderHint(QPainter::Antialiasing, true);
        }
        painter.setPen(QPen(colour, 1.25, Qt::SolidLine, Qt::FlatCap));
        painter.setBrush(Qt::NoBrush);
        const std::vector<QLineF>& segments = mViews[s].lineSegments;
        painter.drawLines(segments.data(), int(segments.size()));
    }
}

// Gives at most one entry for each series, in series order. A line series has no entry inside a
// gap, whereas a flag area stays in the list there with the value 0.
std::vector<GraphWidget::HoverEntry> GraphWidget::hoverEntries(double t) const
{
    std::vector<HoverEntry> entries;
    for (int s = 0; s < kSeriesCount; ++s) {
        const graph::DataSet& set = mSeries[s];
        if (set.points.empty())
            continue;
        const bool flagArea = mViews[s].style == FlagArea;
        const graph::Point* before = set.pointBefore(t);
        bool inGap = false;
        if (before) {
            const double threshold = mViews[s].gapThreshold;
            // Between two points the gap is their full distance; after the last point it is the
            // distance to t. With a threshold of 5 and points at 10 and 30, t = 12 is in a gap (20
            // > 5), t = 33 is not (3), and t = 36 is (6). A threshold of 0 turns the test off.
            double nextX = before == &set.points.back() ? t : (before + 1)->x;
            inGap = threshold > 0.0 && nextX - before->x > threshold;
        }
        if (!flagArea && inGap)
            continue;
        HoverEntry entry;
        entry.series = s;
        entry.value = (flagArea && inGap) ? 0.0 : set.valueAt(t);
        entry.text = mViews[s].formatter ? mViews[s].formatter(entry.value) : defaultSeriesFormat(entry.value);
        entry.colour = mStyle.seriesColours[s];
        if (flagArea && before) {
            entry.colour = flagColour(s, before->flag);
            entry.flagSeries = true;
            // A flag without an entry in flagNames leaves the name empty, and paintHover() then
            // draws no name box.
            if (before->flag >= 0 && std::size_t(before->flag) < mStyle.flagNames.size())
                entry.flagName = mStyle.flagNames[before->flag];
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void GraphWidget::paintHover(QPainter& painter)
{
    bool anyPoints = std::any_of(mSeries.begin(), mSeries.end(), [](const graph::DataSet& set) { return !set.points.empty(); });
    if (!anyPoints)
        return;
    // The pointer is kept as a fraction of the plot width, so time and screen position come from
    // the same number. For a range of 100 to 300 and a fraction of 0.25, t is 150.
    const double t = mXMin + (mXMax - mXMin) * mHoverFraction;
    const std::vector<HoverEntry> entries = hoverEntries(t);

    const double hoverX = mPlotRect.left() + mPlotRect.width() * mHoverFraction;
    const QFontMetrics metrics = painter.fontMetrics();
    const double capHeight = metrics.capHeight();
    const QColor boxColour = withAlpha(palette().color(QPalette::Window), 128.0 / 255.0);

    double totalWidth = 0.0;
    const HoverEntry* firstFlag = nullptr;
    for (const HoverEntry& entry : entries) {
        totalWidth += metrics.horizontalAdvance(entry.text);
        // Points into entries, which is const and so cannot move its elements while the pointer is
        // in use.
        if (entry.flagSeries && !firstFlag)
            firstFlag = &entry;
    }
    // Texts of 30, 20 and 25 pixels need two gaps, so 75 + 14 = 89. Without the check, size() - 1
    // would wrap around for an empty list.
    if (entries.size() > 1)
        totalWidth += kReadoutSpacing * double(entries.size() - 1);

    const QColor lineColour = firstFlag ? firstFlag->colour : mStyle.hoverLine;
    painter.setPen(QPen(lineColour, 1.0, Qt::DashLine));
    painter.drawLine(QPointF(hoverX, mPlotRect.bottom()), QPointF(hoverX, mPlotRect.top() + 3.0));

    painter.setPen(Qt::NoPen);
    painter.setBrush(boxColour);
    painter.drawRoundedRect(QRectF(hoverX - totalWidth / 2.0 - 2.0, mPlotRect.top() - capHeight - 2.0, totalWidth + 4.0, capHeight + 4.0), 3.0, 3.0);

    double textX = hoverX - totalWidth / 2.0;
    for (const HoverEntry& entry : entries) {
        const QPointF point(mapX(t), mapY(entry.series, entry.value, false));
        painter.setPen(entry.colour);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(point, 3.0, 3.0);
        // The y coordinate is the text's baseline, so the values stand on the top edge of the
        // plot, inside the box drawn above.
        painter.drawText(QPoint(int(textX), int(mPlotRect.top())), entry.text);
        textX += metrics.horizontalAdvance(entry.text) + kReadoutSpacing;
    }

    for (const HoverEntry& entry : entries) {
        const QPointF point(mapX(t), mapY(entry.series, entry.value, false));
        // The dashed line leads to the edge that carries the series' own value axis.
        const double edge = mViews[entry.series].axis == LeftAxis ? mPlotRect.left() : mPlotRect.right();
        const QColor colour = entry.flagSeries ? entry.colour : mStyle.seriesColours[entry.series].darker(150);
        painter.setPen(QPen(colour, 1.0, Qt::DashLine));
        painter.drawLine(QPointF(edge, point.y()), point);
    }

    if (firstFlag && !firstFlag->flagName.isEmpty()) {
        const double width = metrics.horizontalAdvance(firstFlag->flagName) + 8.0;
        const double height = metrics.height() + 2.0;
        // Centred on the hover line, then pushed inside the plot: for a plot from 50 to 450,
        // hoverX 440 and width 80, left goes from 400 to 370. The left edge is applied last, so it
        // wins when the name is wider than the plot.
        double left = std::min(hoverX - width / 2.0, mPlotRect.right() - width);
        left = std::max(left, mPlotRect.left());
        const QRectF box(left, mPlotRect.top() + 4.0, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(palette().color(QPalette::Window), 200.0 / 255.0));
        painter.drawRoundedRect(box, 3.0, 3.0);
        painter.setPen(firstFlag->colour);
        painter.drawText(box, Qt::AlignCenter, firstFlag->flagName);
    }

    const QString timeText = formatDuration(wholeMilliseconds(t), 2, QString());
    QRect textRect = metrics.boundingRect(timeText);
    // The bounding rectangle is relative to a baseline at 0, so its top is negative; adding its
    // height as well as the plot's bottom brings it below the plot.
    textRect.translate(int(hoverX - textRect.width() / 2.0), int(textRect.height() + mPlotRect.bottom()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(boxColour);
    painter.drawRoundedRect(QRectF(textRect.adjusted(-2, -2, 4, 4)), 3.0, 3.0);
    painter.setPen(mStyle.timeAxis.lighter(150));
    painter.drawText(textRect.bottomLeft(), timeText);
}
