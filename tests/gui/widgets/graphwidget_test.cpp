#include "ui/common/graph/graphstriprenderer.h"
#include "ui/common/graph/graphwidget.h"

#include "arch/Logger.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

graph::DataSet seriesA()
{
    graph::DataSet a("A");
    a.addPoint(10, 1);
    a.addPoint(11, 2);
    return a;
}

const char* const kCsvOfA = "time, A\n0.000000, 1.000000\n1.000000, 2.000000\n\n";

class GraphWidgetTest : public ::testing::Test {
protected:
    GraphWidgetTest()
    {
        mGraph.resize(800, 400);
        mGraph.setData(0, GraphWidget::LeftAxis, seriesA(), {0, 2}, {});
        mGraph.setData(1, GraphWidget::RightAxis, graph::DataSet("B"), {0, 1}, {});
    }

    void move(double x, double y)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, y), mGraph.mapToGlobal(QPointF(x, y)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&mGraph, &event);
    }

    GraphWidget mGraph;
};

TEST_F(GraphWidgetTest, CsvOfSeriesWithPoints)
{
    EXPECT_EQ(mGraph.csvText(), QString::fromLatin1(kCsvOfA));

    QSignalSpy copied(&mGraph, &GraphWidget::dataCopiedToClipboard);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&mGraph, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copied.count(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(kCsvOfA));

    mGraph.clear();
    mGraph.copyToClipboard();
    EXPECT_EQ(copied.count(), 2);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST_F(GraphWidgetTest, ContextMenuCopies)
{
    QSignalSpy copied(&mGraph, &GraphWidget::dataCopiedToClipboard);
    bool styled = false;
    QString actionText;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        styled = menu->property("contextStyle").toBool();
        QAction* action = menu->actions().value(0);
        actionText = action->text();
        action->trigger();
        menu->close();
    });
    emit mGraph.customContextMenuRequested(QPoint(100, 100));
    EXPECT_TRUE(styled);
    EXPECT_EQ(actionText, QStringLiteral("Copy to clipboard (csv)"));
    EXPECT_EQ(copied.count(), 1);
}

TEST_F(GraphWidgetTest, SetDataOutsideTheSeriesThrowsAndKeepsData)
{
    for (int series : {6, -1, 100})
        EXPECT_THROW(mGraph.setData(series, GraphWidget::LeftAxis, seriesA(), {0, 1}, {}), std::out_of_range);
    EXPECT_EQ(mGraph.csvText(), QString::fromLatin1(kCsvOfA));
    EXPECT_EQ(mGraph.dataXRange(), GraphWidget::Range(10, 11));
    mGraph.clear();
    EXPECT_EQ(mGraph.dataXRange(), GraphWidget::Range(0, 1));
}

TEST_F(GraphWidgetTest, OtherAxesAreIgnoredWithAnAssertion)
{
    LogCapture log;
    mGraph.setAxisLabels(GraphWidget::Axis(2), {0, 10}, {}, 1.0);
    mGraph.setAxisTitle(-1, QStringLiteral("x"));
    mGraph.setAxisTitle(5, QStringLiteral("x"));
    mGraph.setSeriesStyle(6, GraphWidget::FlagArea);
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_NE(log.lines()[0].find("ASSERTION FAILED (graphwidget.cpp"), std::string::npos);
    EXPECT_NE(log.lines()[0].find("setAxisLabels"), std::string::npos);
    EXPECT_NE(log.lines()[1].find("setAxisTitle"), std::string::npos);
    mGraph.grab(); // still paints
}

TEST_F(GraphWidgetTest, HoverSignals)
{
    mGraph.setXRange(0, 100);
    QSignalSpy hover(&mGraph, &GraphWidget::hoverTimeChanged);
    // The plot spans x 60 to 740.
    move(400, 200);
    ASSERT_EQ(hover.count(), 1);
    EXPECT_DOUBLE_EQ(hover[0][0].toDouble(), 50.0);
    EXPECT_TRUE(hover[0][1].toBool());
    move(570, 100);
    ASSERT_EQ(hover.count(), 2);
    EXPECT_DOUBLE_EQ(hover[1][0].toDouble(), 75.0);

    move(30, 200); // into the left margin
    move(20, 200);
    move(400, 390); // below the plot
    ASSERT_EQ(hover.count(), 3);
    EXPECT_EQ(hover[2][0].toDouble(), 0.0);
    EXPECT_FALSE(hover[2][1].toBool());

    move(400, 200);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&mGraph, &leave);
    ASSERT_EQ(hover.count(), 5);
    EXPECT_FALSE(hover[4][1].toBool());
    QApplication::sendEvent(&mGraph, &leave);
    EXPECT_EQ(hover.count(), 5);
}

// Runs of pixels close to the colour along one row or column of the image.
int countRuns(const QImage& image, QColor colour, bool alongRow, int fixed, int from, int to)
{
    int runs = 0;
    bool inside = false;
    for (int i = from; i < to; ++i) {
        QColor c = alongRow ? image.pixelColor(i, fixed) : image.pixelColor(fixed, i);
        bool match = std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 200
                     && c.value() > 60;
        if (match && !inside)
            ++runs;
        inside = match;
    }
    return runs;
}

QImage renderGraph(GraphWidget& graph)
{
    QImage image(graph.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    graph.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

TEST(GraphWidgetLayoutTest, GridLinesAndTimeTicksFollowThePlotSize)
{
    struct Case {
        int plotWidth, plotHeight, gridLines, ticks;
    };
    const Case cases[] = {{749, 349, 6, 5}, {750, 350, 11, 10}};
    for (const Case& c : cases) {
        GraphWidget graph;
        GraphWidget::Style style;
        style.grid = Qt::red;
        style.timeAxis = Qt::green;
        graph.setGraphStyle(style);
        graph.resize(c.plotWidth + 120, c.plotHeight + 48);
        QImage image = renderGraph(graph);
        const int bottom = 16 + c.plotHeight;
        EXPECT_EQ(countRuns(image, Qt::red, false, 70, 8, bottom + 3), c.gridLines) << c.plotHeight;
        EXPECT_EQ(countRuns(image, Qt::green, true, bottom + 4, 0, image.width()), c.ticks) << c.plotWidth;
    }
}

TEST(GraphWidgetLayoutTest, TitlesWidenTheMargins)
{
    GraphWidget graph;
    GraphWidget::Style style;
    style.timeAxis = Qt::green;
    graph.setGraphStyle(style);
    graph.resize(900, 400);
    const int tickRow = 400 - 32 + 4;
    auto firstTickX = [&] {
        QImage image = renderGraph(graph);
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, tickRow).green() > 100)
                return x;
        }
        return -1;
    };
    const int plain = firstTickX();
    EXPECT_NEAR(plain, 60, 1);
    graph.setAxisTitle(GraphWidget::LeftAxis, QStringLiteral("%"));
    EXPECT_NEAR(firstTickX(), 60 + graph.fontMetrics().height() + 4, 1);
}

TEST(GraphWidgetLayoutTest, MarkersInsideTheRangeOnly)
{
    GraphWidget graph;
    graph.resize(800, 400);
    graph.setXRange(0, 100);
    auto blueInColumn = [&](int column) {
        QImage image = renderGraph(graph);
        int count = 0;
        for (int y = 40; y < 360; ++y)
            count += image.pixelColor(column, y).blue() > 100 && image.pixelColor(column, y).red() < 60 ? 1 : 0;
        return count;
    };
    graph.setMarkers({{100.0, QString(), Qt::blue}});
    EXPECT_GT(blueInColumn(740), 200);
    graph.setMarkers({{100.001, QString(), Qt::blue}});
    EXPECT_EQ(blueInColumn(740), 0);
}

TEST(GraphWidgetLayoutTest, PaintsHoverOverFlagAreas)
{
    GraphWidget graph;
    graph.resize(800, 400);
    graph::DataSet flagged("throughput");
    for (int i = 0; i < 40; ++i)
        flagged.addPoint(i < 20 ? i : i + 30, 50 + i, i / 10);
    graph.setData(2, GraphWidget::RightAxis, flagged, {0, 100}, {});
    graph.setSeriesMode(2, 1);
    graph.setData(4, GraphWidget::LeftAxis, seriesA(), {0, 10}, {});
    GraphWidget::Style style = graph.graphStyle();
    style.flagColours = {Qt::red, QColor(), Qt::yellow};
    style.flagNames = {QStringLiteral("disk"), QString(), QStringLiteral("network")};
    graph.setStyle(style);
    graph.setXRange(0, 70);
    graph.setAxisLabels(GraphWidget::RightAxis, {0, 100}, {}, 1.0);
    graph.setAxisTitle(GraphWidget::RightAxis, QStringLiteral("Mbit/s"));
    QSignalSpy hover(&graph, &GraphWidget::hoverTimeChanged);
    QMouseEvent event(QEvent::MouseMove, QPointF(100, 200), QPointF(100, 200), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&graph, &event);
    ASSERT_EQ(hover.count(), 1);
    QImage image = renderGraph(graph);
    // The first flag area is red from its start at the left edge of the plot.
    EXPECT_GT(countRuns(image, Qt::red, true, 330, 60, 120), 0);
}

// Repaints reuse the drawing of the series until their data, range or colours change.
TEST(GraphWidgetLayoutTest, RedrawsSeriesAfterChanges)
{
    GraphWidget graph;
    graph.resize(800, 400);
    graph::DataSet flat("flat");
    flat.addPoint(0, 50);
    flat.addPoint(100, 50);
    graph.setData(0, GraphWidget::LeftAxis, flat, {0, 100}, {});
    graph.setXRange(0, 100);
    GraphWidget::Style style;
    style.grid = style.timeAxis = Qt::black;
    style.seriesColours[0] = Qt::red;
    graph.setGraphStyle(style);
    const int lineRow = 16 + 352 / 2; // y 50 of 0 to 100
    auto redAt = [&](int row) { return countRuns(renderGraph(graph), Qt::red, true, row, 60, 740); };
    EXPECT_EQ(redAt(lineRow), 1);

    graph::DataSet high("high");
    high.addPoint(0, 75);
    high.addPoint(100, 75);
    graph.setData(0, GraphWidget::LeftAxis, high, {0, 100}, {});
    EXPECT_EQ(redAt(lineRow), 0);
    EXPECT_EQ(redAt(16 + 352 / 4), 1);

    style.seriesColours[0] = Qt::green;
    graph.setGraphStyle(style);
    EXPECT_EQ(redAt(16 + 352 / 4), 0);

    graph.setXRange(50, 60);
    EXPECT_GT(renderGraph(graph).pixelColor(400, 16 + 352 / 4).green(), 100);
    graph.setXRange(200, 300); // the series lies left of the new range
    EXPECT_EQ(renderGraph(graph).pixelColor(400, 16 + 352 / 4).green(), 0);
}

// Painting in strips on several threads gives the pixels of painting the whole image at once,
// also for lines across the seams, which Qt would round differently where it clips them.
TEST(GraphStripRendererTest, StripsPaintTheSamePixelsAsOneImage)
{
    std::vector<QPointF> area = {{0.0, 280.0}};
    std::vector<QLineF> steep;
    std::vector<QLineF> shallow;
    for (int k = 0; k < 1000; ++k) {
        const double x = 3.0 + k * 0.997;
        area.emplace_back(x, 150.0 + 120.0 * std::sin(k * 0.37));
        steep.emplace_back(x, 150.0 - 100.0 * std::cos(k * 0.5), x + 0.31, 150.0 + 100.0 * std::cos(k * 0.7));
        if (k % 40 == 0)
            shallow.emplace_back(x - 150.0, 20.0 + k * 0.2, x + 170.0, 40.0 + k * 0.25);
    }
    area.emplace_back(1000.0, 280.0);
    auto draw = [&](QPainter& painter) {
        QPainterPath path; // a path of its own for each thread
        path.addPolygon(QPolygonF(QList<QPointF>(area.begin(), area.end())));
        path.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 120, 255, 90));
        painter.drawPath(path);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::red, 1.25, Qt::SolidLine, Qt::FlatCap));
        painter.drawLines(steep.data(), int(steep.size()));
        painter.setPen(QPen(Qt::green, 2.0, Qt::SolidLine, Qt::FlatCap));
        painter.drawLines(shallow.data(), int(shallow.size()));
    };
    auto lineExtent = [&](double left, double right) {
        std::pair<double, double> extent{left, right};
        for (const std::vector<QLineF>* lines : {&steep, &shallow}) {
            for (const QLineF& line : *lines) {
                if (line.x2() >= left && line.x1() <= right)
                    extent = {std::min(extent.first, line.x1()), std::max(extent.second, line.x2())};
            }
        }
        return extent;
    };
    for (const qreal ratio : {1.0, 2.0}) { // logical coordinates on a screen of double density too
        QImage whole(QSize(1003, 300) * ratio, QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(ratio);
        whole.fill(Qt::transparent);
        {
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            draw(painter);
        }
        graph::StripRenderer renderer;
        QImage strips(whole.size(), whole.format());
        strips.setDevicePixelRatio(ratio);
        strips.fill(Qt::white); // the renderer clears it first
        for (int round = 0; round < 2; ++round) { // the second reuses the strip images
            renderer.render(strips, draw, lineExtent);
            EXPECT_EQ(strips, whole) << "ratio " << ratio << ", round " << round;
        }
    }
}

} // namespace
