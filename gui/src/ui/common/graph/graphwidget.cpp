#include "ui/common/graph/graphwidget.h"

#include "core/values/graph/graphdecimation.h"
#include "core/values/graph/graphflagruns.h"
#include "core/values/graph/graphparallel.h"
#include "core/values/texts/formatduration.h"
#include "ui/common/graph/graphaxis.h"

#include "arch/Logger.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace {

constexpr double kSideMargin = 60.0;
constexpr double kTopMargin = 16.0;
constexpr double kBottomMargin = 32.0;
constexpr double kTickLength = 7.0;
constexpr double kLabelGap = 5.0;
constexpr double kReadoutSpacing = 7.0;

QString defaultSeriesFormat(double value)
{
    return QStringLiteral("%1").arg(value, 0, 'f', 1);
}

QString defaultAxisFormat(double value)
{
    return QStringLiteral("%1").arg(value, 0, 'f', 0);
}

// Whole milliseconds of a time in seconds; -1 (shown as no text) when it has none.
int64_t wholeMilliseconds(double seconds)
{
    const double ms = seconds * 1000.0;
    return std::fabs(ms) < 9.0e18 ? int64_t(ms) : -1;
}

bool validAxis(int axis)
{
    return axis == GraphWidget::LeftAxis || axis == GraphWidget::RightAxis;
}

std::vector<QLineF> segmentsThrough(const std::vector<QPointF>& points)
{
    std::vector<QLineF> segments;
    segments.reserve(points.size());
    for (std::size_t k = 1; k < points.size(); ++k)
        segments.emplace_back(points[k - 1], points[k]);
    return segments;
}

// The area from the column tops down to the bottom edge.
QPainterPath areaBelow(const std::vector<QPointF>& tops, double bottom)
{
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

GraphWidget::GraphWidget(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &GraphWidget::showContextMenu);
}

void GraphWidget::setData(int series, Axis axis, const graph::DataSet& data, Range range, Formatter formatter)
{
    if (series < 0 || series >= kSeriesCount)
        throw std::out_of_range("GraphWidget::setData: series index out of range");
    mSeries[series] = data;
    SeriesView& view = mViews[series];
    view.range = range;
    view.axis = axis;
    view.formatter = formatter ? std::move(formatter) : Formatter(defaultSeriesFormat);
    view.pathsValid = false;
    view.gapThreshold = graph::gapThreshold(data.points);
    invalidateLayers();
    update();
}

void GraphWidget::setAxisLabels(Axis axis, Range range, Formatter formatter, double labelScale)
{
    ZX_ASSERT_TEXT(validAxis(axis), "GraphWidget::setAxisLabels: the axis must be 0 or 1; call ignored");
    if (!validAxis(axis))
        return;
    AxisView& view = mAxes[axis];
    view.labelsSet = true;
    view.labelScale = labelScale;
    view.formatter = formatter ? std::move(formatter) : Formatter(defaultAxisFormat);
    view.range = range;
    update();
}

void GraphWidget::setAxisTitle(int axis, const QString& title)
{
    ZX_ASSERT_TEXT(validAxis(axis), "GraphWidget::setAxisTitle: the axis must be 0 or 1; call ignored");
    if (!validAxis(axis))
        return;
    if (mAxisTitles[axis] == title)
        return;
    mAxisTitles[axis] = title;
    update();
}

void GraphWidget::setXRange(double min, double max)
{
    mXMin = min;
    mXMax = max;
    mXScale = (max - min) > 1e-6 ? 1.0 / (max - min) : 0.0;
    // The cached paths hold screen positions of the old range.
    for (SeriesView& view : mViews)
        view.pathsValid = false;
    invalidateLayers();
    update();
}

GraphWidget::Range GraphWidget::dataXRange() const
{
    const double largest = std::numeric_limits<double>::max();
    double min = largest;
    double max = -largest;
    for (const graph::DataSet& set : mSeries) {
        if (set.points.empty() || set.minX == largest || set.maxX == -largest)
            continue;
        min = std::min(min, set.minX);
        max = std::max(max, set.maxX);
    }
    if (min == largest)
        return {0.0, 1.0};
    return {min, max};
}

void GraphWidget::setSeriesStyle(int series, SeriesStyle style)
{
    const bool valid = series >= 0 && series < kSeriesCount;
    ZX_ASSERT_TEXT(valid, "GraphWidget::setSeriesStyle: the series must be 0 to 5; call ignored");
    if (!valid)
        return;
    mViews[series].style = style;
    invalidateLayers();
    update();
}

void GraphWidget::setMarkers(std::vector<Marker> markers)
{
    mMarkers = std::move(markers);
    update();
}

GraphWidget::Style GraphWidget::graphStyle() const
{
    return mStyle;
}

void GraphWidget::setGraphStyle(const Style& style)
{
    mStyle = style;
    invalidateLayers();
    update();
}

void GraphWidget::clear()
{
    for (int s = 0; s < kSeriesCount; ++s) {
        mSeries[s] = graph::DataSet();
        mViews[s] = SeriesView();
    }
    mAxes = {};
    mHoverActive = false;
    mHoverFraction = 0.0;
    mMarkers.clear();
    mXMin = 0.0;
    mXMax = 1.0;
    mXScale = 1.0;
    invalidateLayers();
    update();
}

void GraphWidget::setSeriesMode(int series, int mode)
{
    setSeriesStyle(series, mode == FlagArea ? FlagArea : Line);
}

void GraphWidget::setLeftAxisVisible(bool visible)
{
    mAxes[LeftAxis].labelsSet = visible;
    if (visible && !mAxes[LeftAxis].formatter)
        mAxes[LeftAxis].formatter = defaultAxisFormat;
    update();
}

void GraphWidget::setStyle(const Style& style)
{
    setGraphStyle(style);
}

QString GraphWidget::csvText() const
{
    QString text;
    for (const graph::DataSet& set : mSeries) {
        if (set.points.empty())
            continue;
        text += QStringLiteral("time, %1\n").arg(QString::fromStdString(set.name));
        for (const graph::Point& p : set.points)
            text += QStringLiteral("%1, %2\n").arg(p.x - set.minX, 0, 'f', -1).arg(p.y, 0, 'f', -1);
        text += QLatin1Char('\n');
    }
    return text;
}

void GraphWidget::copyToClipboard()
{
    QGuiApplication::clipboard()->setText(csvText(), QClipboard::Clipboard);
    emit dataCopiedToClipboard();
}

void GraphWidget::showContextMenu(const QPoint& pos)
{
    QMenu menu;
    menu.setProperty("contextStyle", true);
    QAction* copy = menu.addAction(tr("Copy to clipboard (csv)"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutVisibleInContextMenu(true);
    connect(copy, &QAction::triggered, this, &GraphWidget::copyToClipboard);
    menu.exec(mapToGlobal(pos));
}

void GraphWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copyToClipboard();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GraphWidget::mouseMoveEvent(QMouseEvent* event)
{
    mPlotRect = computePlotRect();
    const QPointF pos = event->position();
    if (mPlotRect.width() > 0.0 && mPlotRect.contains(pos)) {
        mHoverActive = true;
        mHoverFraction = std::clamp((pos.x() - mPlotRect.left()) / mPlotRect.width(), 0.0, 1.0);
        update();
        emit hoverTimeChanged(mXMin + (mXMax - mXMin) * mHoverFraction, true);
    } else if (mHoverActive) {
        update();
        emit hoverTimeChanged(0.0, false);
        mHoverActive = false;
        mHoverFraction = 0.0;
    }
    QWidget::mouseMoveEvent(event);
}

void GraphWidget::leaveEvent(QEvent* event)
{
    if (mHoverActive)
        endHover();
    QWidget::leaveEvent(event);
}

void GraphWidget::endHover()
{
    mHoverActive = false;
    mHoverFraction = 0.0;
    update();
    emit hoverTimeChanged(0.0, false);
}

void GraphWidget::resizeEvent(QResizeEvent* event)
{
    for (SeriesView& view : mViews)
        view.pathsValid = false;
    invalidateLayers();
    QWidget::resizeEvent(event);
}

QRectF GraphWidget::computePlotRect() const
{
    const double titleSpace = fontMetrics().height() + 4.0;
    double left = kSideMargin + (mAxisTitles[LeftAxis].isEmpty() ? 0.0 : titleSpace);
    double right = kSideMargin + (mAxisTitles[RightAxis].isEmpty() ? 0.0 : titleSpace);
    return QRectF(rect()).adjusted(left, kTopMargin, -right, -kBottomMargin);
}

graph::ScreenMapping GraphWidget::screenMapping(int series) const
{
    const Range& range = mViews[series].range;
    const double span = range.second - range.first;
    return {mXMin, mXScale, mPlotRect.left(), mPlotRect.width(), range.first, span > 1e-6 ? 1.0 / span : 0.0,
            mPlotRect.top(), mPlotRect.height()};
}

double GraphWidget::mapX(double x) const
{
    return screenMapping(0).screenX(x);
}

double GraphWidget::mapY(int series, double y, bool clampToPlot) const
{
    return screenMapping(series).screenY(y, clampToPlot);
}

QPointF GraphWidget::mapPoint(int series, const graph::Point& p, bool clampY) const
{
    return {mapX(p.x), mapY(series, p.y, clampY)};
}

QColor GraphWidget::flagColour(int series, int flag) const
{
    if (flag >= 0 && std::size_t(flag) < mStyle.flagColours.size() && mStyle.flagColours[flag].isValid())
        return mStyle.flagColours[flag];
    return mStyle.seriesColours[series];
}

bool GraphWidget::anySeriesWithPoints(SeriesStyle style) const
{
    for (int s = 0; s < kSeriesCount; ++s) {
        if (mViews[s].style == style && !mSeries[s].points.empty())
            return true;
    }
    return false;
}

int GraphWidget::gridDivisions() const
{
    return mPlotRect.height() < 350.0 ? 5 : 10;
}

void GraphWidget::paintEvent(QPaintEvent*)
{
    mPlotRect = computePlotRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTimeAxis(painter);
    paintGrid(painter);
    paintAxisLabels(painter);
    paintAxisTitles(painter);
    if (anySeriesWithPoints(FlagArea))
        paintLayer(painter, mFlagLayer, &GraphWidget::buildFlagShapes, &GraphWidget::paintFlagAreas,
                   &GraphWidget::flagLineExtent);
    paintMarkers(painter);
    if (anySeriesWithPoints(Line))
        paintLayer(painter, mLineLayer, &GraphWidget::buildInvalidPaths, &GraphWidget::paintLineSeries,
                   &GraphWidget::seriesLineExtent);
    if (mHoverActive)
        paintHover(painter);
}

void GraphWidget::invalidateLayers()
{
    mFlagLayer.valid = false;
    mLineLayer.valid = false;
}

void GraphWidget::paintLayer(QPainter& painter, Layer& layer, void (GraphWidget::*prepare)(),
                             void (GraphWidget::*draw)(QPainter&) const,
                             Range (GraphWidget::*lineExtent)(double, double) const)
{
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (!layer.valid || layer.image.size() != pixels) {
        // The image is kept for the next drawing: fresh memory costs more than clearing it.
        if (layer.image.size() != pixels) {
            layer.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            layer.image.setDevicePixelRatio(ratio);
        }
        (this->*prepare)();
        layer.renderer.render(
            layer.image, [this, draw](QPainter& layerPainter) { (this->*draw)(layerPainter); },
            [this, lineExtent](double left, double right) { return (this->*lineExtent)(left, right); });
        layer.valid = true;
    }
    painter.drawImage(QPointF(0.0, 0.0), layer.image);
}

void GraphWidget::paintTimeAxis(QPainter& painter)
{
    const int ticks = mPlotRect.width() < 750.0 ? 5 : 10;
    const QFontMetrics metrics = painter.fontMetrics();
    const double bottom = mPlotRect.bottom();
    const std::vector<QString> labels = graph::timeLabels(mXMin, mXMax, ticks);
    painter.setPen(mStyle.timeAxis);
    for (int i = 0; i < ticks; ++i) {
        double x = mPlotRect.left() + i * mPlotRect.width() / (ticks - 1);
        painter.drawLine(QPointF(x, bottom), QPointF(x, bottom + kTickLength));
        const QString& text = labels[size_t(i)];
        double width = metrics.horizontalAdvance(text);
        painter.drawText(QPointF(x - width / 2.0, bottom + kTickLength + metrics.height()), text);
    }
}

void GraphWidget::paintGrid(QPainter& painter)
{
    const int divisions = gridDivisions();
    painter.setPen(mStyle.grid);
    for (int i = 0; i <= divisions; ++i) {
        double y = mPlotRect.bottom() - i * mPlotRect.height() / divisions;
        painter.drawLine(QPointF(mPlotRect.left(), y), QPointF(mPlotRect.right(), y));
    }
}

void GraphWidget::paintAxisLabels(QPainter& painter)
{
    const int divisions = gridDivisions();
    const QFontMetrics metrics = painter.fontMetrics();
    for (int axis : {LeftAxis, RightAxis}) {
        const AxisView& view = mAxes[axis];
        if (!view.labelsSet)
            continue;
        painter.setPen(axis == LeftAxis ? mStyle.leftAxis : mStyle.rightAxis);
        for (int i = 0; i <= divisions; ++i) {
            QString text = view.formatter(view.labelScale * view.range.second * i / divisions);
            double y = mPlotRect.bottom() - i * mPlotRect.height() / divisions + metrics.capHeight() / 2.0;
            double width = metrics.horizontalAdvance(text);
            double x = axis == LeftAxis ? mPlotRect.left() - (width + kLabelGap) : mPlotRect.right() + kLabelGap;
            painter.drawText(QPointF(x, y), text);
        }
    }
}

void GraphWidget::paintAxisTitles(QPainter& painter)
{
    const int divisions = gridDivisions();
    const QFontMetrics metrics = painter.fontMetrics();
    const double halfFont = metrics.height() / 2.0;
    const double boxHeight = fontMetrics().height() + 4.0;
    for (int axis : {LeftAxis, RightAxis}) {
        const AxisView& view = mAxes[axis];
        if (!view.labelsSet || mAxisTitles[axis].isEmpty())
            continue;
        double widest = 0.0;
        for (int i = 0; i <= divisions; ++i)
            widest = std::max<double>(widest, metrics.horizontalAdvance(view.formatter(view.labelScale * view.range.second * i / divisions)));
        double w = widest + kLabelGap + 4.0 + halfFont;
        double x = axis == LeftAxis ? std::max(rect().left() + halfFont, mPlotRect.left() - w)
                                    : std::min(rect().right() - halfFont, mPlotRect.right() + w);
        QString title = metrics.elidedText(mAxisTitles[axis], Qt::ElideRight, int(mPlotRect.height()));
        painter.save();
        painter.setPen(axis == LeftAxis ? mStyle.leftAxis : mStyle.rightAxis);
        painter.translate(x, mPlotRect.center().y());
        painter.rotate(270.0);
        painter.drawText(QRectF(-mPlotRect.height() / 2.0, -boxHeight / 2.0, mPlotRect.height(), boxHeight),
                         Qt::AlignCenter, title);
        painter.restore();
    }
}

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
            shape.colour = colourOf(points[run.first]);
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
    Range extent{left, right};
    for (const FlagShape& shape : mFlagShapes)
        widenToSegments(extent, shape.lineSegments, left, right);
    return extent;
}

GraphWidget::Range GraphWidget::seriesLineExtent(double left, double right) const
{
    Range extent{left, right};
    for (int s = 0; s < kSeriesCount; ++s) {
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
    if (font.pointSizeF() > 0.0)
        font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1.0));
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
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
        if (left + width > mPlotRect.right())
            left = x - 3.0 - width;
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

void GraphWidget::buildPaths(int series)
{
    const std::vector<graph::Point>& points = mSeries[series].points;
    const std::size_t n = points.size();
    // One point beyond each end of the x range, when there is one, so the line leaves the plot.
    auto xBelow = [](const graph::Point& p, double x) { return p.x < x; };
    auto xAbove = [](double x, const graph::Point& p) { return x < p.x; };
    const std::size_t firstInside = std::lower_bound(points.begin(), points.end(), mXMin, xBelow) - points.begin();
    const std::size_t first = std::max<std::size_t>(firstInside, 1) - 1;
    const std::size_t firstBeyond = std::upper_bound(points.begin(), points.end(), mXMax, xAbove) - points.begin();
    const std::size_t last = std::max(first, std::min(firstBeyond, n - 1));

    const std::vector<QPointF> drawn = graph::decimatedColumns(points, first, last, screenMapping(series), false);
    SeriesView& view = mViews[series];
    view.lineSegments = segmentsThrough(drawn);
    view.fillTops = graph::columnTops(drawn);
    view.pathsValid = true;
}

void GraphWidget::buildInvalidPaths()
{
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
        if (entry.flagSeries && !firstFlag)
            firstFlag = &entry;
    }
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
        painter.drawText(QPoint(int(textX), int(mPlotRect.top())), entry.text);
        textX += metrics.horizontalAdvance(entry.text) + kReadoutSpacing;
    }

    for (const HoverEntry& entry : entries) {
        const QPointF point(mapX(t), mapY(entry.series, entry.value, false));
        const double edge = mViews[entry.series].axis == LeftAxis ? mPlotRect.left() : mPlotRect.right();
        const QColor colour = entry.flagSeries ? entry.colour : mStyle.seriesColours[entry.series].darker(150);
        painter.setPen(QPen(colour, 1.0, Qt::DashLine));
        painter.drawLine(QPointF(edge, point.y()), point);
    }

    if (firstFlag && !firstFlag->flagName.isEmpty()) {
        const double width = metrics.horizontalAdvance(firstFlag->flagName) + 8.0;
        const double height = metrics.height() + 2.0;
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
    textRect.translate(int(hoverX - textRect.width() / 2.0), int(textRect.height() + mPlotRect.bottom()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(boxColour);
    painter.drawRoundedRect(QRectF(textRect.adjusted(-2, -2, 4, 4)), 3.0, 3.0);
    painter.setPen(mStyle.timeAxis.lighter(150));
    painter.drawText(textRect.bottomLeft(), timeText);
}
