/*
 * Plots up to kSeriesCount data sets over a shared x range, with a y range per series and labels
 * for a left and a right axis. Setters store their values and ask for a repaint; paintEvent() then
 * computes mPlotRect and draws from back to front. Flag areas and line series are held in two
 * cached layers, so a hover or a marker change redraws neither. A change to what a layer shows
 * must call invalidateLayers(), and one that moves points on the screen must clear pathsValid as
 * well.
 */
#include "ui/common/graph/graphwidget.h"

#include "core/values/graph/graphdecimation.h"
#include "core/values/graph/graphflagruns.h"
#include "ui/common/graph/graphaxis.h"

#include "arch/Logger.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

constexpr double kSideMargin = 60.0;
constexpr double kTopMargin = 16.0;
constexpr double kBottomMargin = 32.0;
constexpr double kTickLength = 7.0;
constexpr double kLabelGap = 5.0;

QString defaultAxisFormat(double value)
{
    return QStringLiteral("%1").arg(value, 0, 'f', 0);
}

bool validAxis(int axis)
{
    return axis == GraphWidget::LeftAxis || axis == GraphWidget::RightAxis;
}

} // namespace

QString GraphWidget::defaultSeriesFormat(double value)
{
    return QStringLiteral("%1").arg(value, 0, 'f', 1);
}

GraphWidget::GraphWidget(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &GraphWidget::showContextMenu);
}

// Replaces the series' data and view settings but keeps its style. A bad index throws, unlike in
// the other setters, which ignore the call.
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
    // Worked out once per data set rather than at each paint.
    view.gapThreshold = graph::gapThreshold(data.points);
    invalidateLayers();
    update();
}

// Affects the labels only: the curves are scaled by the range given to setData(). Labels are
// painted directly on the widget, so the layers stay valid.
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
    // A span of 1e-6 or less gives scale 0 instead of a division by almost nothing; 0 to 200 gives
    // 0.005.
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
        // The two extreme values are the bounds of a set that has seen no points, and would spoil
        // the minimum and maximum.
        if (set.points.empty() || set.minX == largest || set.maxX == -largest)
            continue;
        min = std::min(min, set.minX);
        max = std::max(max, set.maxX);
    }
    // No series contributed, so the answer is the same 0 to 1 that clear() sets.
    if (min == largest)
        return {0.0, 1.0};
    return {min, max};
}

void GraphWidget::setSeriesStyle(int series, SeriesStyle style)
{
    const bool valid = series >= 0 && series < kSeriesCount;
    ZX_ASSERT_TEXT(valid, "GraphWidget::setSeriesStyle: the series must be 0 to 5; call ignored");
    // The test is repeated after the assert so that a bad index cannot reach the array if the
    // program goes on.
    if (!valid)
        return;
    mViews[series].style = style;
    invalidateLayers();
    update();
}

void GraphWidget::setMarkers(std::vector<Marker> markers)
{
    // Markers are painted between the two layers, not into them, so both stay valid.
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
    // The layers are finished images and need repainting in the new style; the paths hold
    // positions and can stay.
    invalidateLayers();
    update();
}

// Drops data, series views, axis settings, markers and hover. The axis titles and the graph style
// stay.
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
    // A mode other than FlagArea becomes Line, so an unknown number cannot end up as a style.
    setSeriesStyle(series, mode == FlagArea ? FlagArea : Line);
}

void GraphWidget::setLeftAxisVisible(bool visible)
{
    mAxes[LeftAxis].labelsSet = visible;
    // paintAxisLabels() calls the formatter unchecked, so a visible axis needs one. Hiding keeps
    // the formatter and range for the next time.
    if (visible && !mAxes[LeftAxis].formatter)
        mAxes[LeftAxis].formatter = defaultAxisFormat;
    update();
}

void GraphWidget::setStyle(const Style& style)
{
    setGraphStyle(style);
}

// Writes one block per series that has points, each with a header line and a blank line after it.
QString GraphWidget::csvText() const
{
    QString text;
    for (const graph::DataSet& set : mSeries) {
        if (set.points.empty())
            continue;
        text += QStringLiteral("time, %1\n").arg(QString::fromStdString(set.name));
        // Times count from the start of their own set: x 12.5 in a set with minX 10 is written as
        // 2.5.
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
    // Shown for information: the action lives only as long as the menu, and the key itself is
    // handled in keyPressEvent().
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutVisibleInContextMenu(true);
    connect(copy, &QAction::triggered, this, &GraphWidget::copyToClipboard);
    // Blocks until the menu closes, so the local menu outlives the click on its action.
    menu.exec(mapToGlobal(pos));
}

void GraphWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copyToClipboard();
        return;
    }
    // The base class ignores keys it does not use, which lets the parent widget have them.
    QWidget::keyPressEvent(event);
}

void GraphWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Recomputed because a move can arrive before the first paint has set it.
    mPlotRect = computePlotRect();
    const QPointF pos = event->position();
    if (mPlotRect.width() > 0.0 && mPlotRect.contains(pos)) {
        mHoverActive = true;
        // Kept as a fraction, not a time, so the hover position stays put when the x range
        // changes. In a plot from 60 to 660, x 210 gives 0.25; over 0 to 200 seconds that is sent
        // as 50.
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
    // The state is cleared before the signal, so a slot that asks the widget to repaint finds the
    // hover over.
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

// Leaves room for labels around the plot, and for a title on each side that has one. At 800 by 400
// without titles the plot is 680 by 352; with a font height of 16 a title takes 20 more.
QRectF GraphWidget::computePlotRect() const
{
    const double titleSpace = fontMetrics().height() + 4.0;
    double left = kSideMargin + (mAxisTitles[LeftAxis].isEmpty() ? 0.0 : titleSpace);
    double right = kSideMargin + (mAxisTitles[RightAxis].isEmpty() ? 0.0 : titleSpace);
    return QRectF(rect()).adjusted(left, kTopMargin, -right, -kBottomMargin);
}

// The x part is the same for all series, the y part comes from the series' own range. It reads
// mPlotRect, which must be up to date; a flat y range gets scale 0.
graph::ScreenMapping GraphWidget::screenMapping(int series) const
{
    const Range& range = mViews[series].range;
    const double span = range.second - range.first;
    return {mXMin, mXScale, mPlotRect.left(), mPlotRect.width(), range.first, span > 1e-6 ? 1.0 / span : 0.0,
            mPlotRect.top(), mPlotRect.height()};
}

double GraphWidget::mapX(double x) const
{
    // Series 0 stands for all, as x does not depend on the series.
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

// Falls back to the series' colour when the flag has no entry in the list or its entry is invalid.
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

// Shared by the grid, the labels and the titles, so that each label sits on a grid line.
int GraphWidget::gridDivisions() const
{
    return mPlotRect.height() < 350.0 ? 5 : 10;
}

// Later steps cover earlier ones: flag areas lie over the grid, markers over them, then the lines,
// and the hover on top. A layer with no points to show is skipped altogether.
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

// Repaints the layer's image only if it is invalid or the size in device pixels has changed, then
// copies it to the widget. prepare may change the caches, so it runs here first; draw is const
// because render() calls it from several threads.
void GraphWidget::paintLayer(QPainter& painter, Layer& layer, void (GraphWidget::*prepare)(),
                             void (GraphWidget::*draw)(QPainter&) const,
                             Range (GraphWidget::*lineExtent)(double, double) const)
{
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Sized in device pixels to stay sharp: 400 by 300 at ratio 1.5 needs 600 by 450. The image's
    // own ratio brings it back to logical size when drawn.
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
        // The ticks include both ends, so there is one interval fewer: 5 ticks on 600 pixels stand
        // 150 apart.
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
    // Draws one line more than there are divisions, from the bottom edge up to the top one.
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
            // Counts up from zero: 200 with scale 1 and 5 divisions gives 0, 40, 80 and so on to
            // 200.
            QString text = view.formatter(view.labelScale * view.range.second * i / divisions);
            // drawText() takes the baseline, so half the height of a capital centres the text on
            // its line.
            double y = mPlotRect.bottom() - i * mPlotRect.height() / divisions + metrics.capHeight() / 2.0;
            double width = metrics.horizontalAdvance(text);
            // Left labels end at the gap before the plot, right ones begin after it.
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
        // Measures the same texts that paintAxisLabels() draws, so the title can stand clear of
        // the widest.
        double widest = 0.0;
        for (int i = 0; i <= divisions; ++i)
            widest = std::max<double>(widest, metrics.horizontalAdvance(view.formatter(view.labelScale * view.range.second * i / divisions)));
        double w = widest + kLabelGap + 4.0 + halfFont;
        // With labels up to 30 wide and half a font of 8, w is 47, so a plot starting at 80 puts
        // the title's centre at 33. The bound keeps half a font's height inside the widget.
        double x = axis == LeftAxis ? std::max(rect().left() + halfFont, mPlotRect.left() - w)
                                    : std::min(rect().right() - halfFont, mPlotRect.right() + w);
        // Cut to the plot's height because the text runs vertically.
        QString title = metrics.elidedText(mAxisTitles[axis], Qt::ElideRight, int(mPlotRect.height()));
        painter.save();
        painter.setPen(axis == LeftAxis ? mStyle.leftAxis : mStyle.rightAxis);
        // Moves the origin to the title's centre before turning it, so the box can be centred on
        // zero and its width is the plot's height. The text reads upwards.
        painter.translate(x, mPlotRect.center().y());
        painter.rotate(270.0);
        painter.drawText(QRectF(-mPlotRect.height() / 2.0, -boxHeight / 2.0, mPlotRect.height(), boxHeight),
                         Qt::AlignCenter, title);
        // Undoes the shift and rotation, which would otherwise carry over to the next axis.
        painter.restore();
    }
}
