#pragma once

#include "core/values/graph/graphdataset.h"
#include "core/values/graph/graphscreenmapping.h"
#include "ui/common/graph/graphstriprenderer.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class QPainter;

// Up to six time series over a common time axis, with a left and a right value axis, event
// markers and a read-out of the values under the mouse. The data can be copied as CSV text.
class GraphWidget : public QWidget {
    Q_OBJECT

public:
    enum Axis { LeftAxis = 0, RightAxis = 1 };
    enum SeriesStyle { Line = 0, FlagArea = 1 };

    struct Marker {
        double x = 0.0;
        QString text;
        QColor colour;
    };

    struct Style {
        QColor grid = Qt::white;
        QColor leftAxis = Qt::white;
        QColor rightAxis = Qt::white;
        QColor timeAxis = Qt::white;
        QColor hoverLine = Qt::white;
        std::array<QColor, 6> seriesColours = {QColor(209, 83, 234), QColor(28, 189, 112), QColor(19, 182, 191),
                                               QColor(227, 219, 68), QColor(220, 110, 24), QColor(154, 160, 166)};
        std::vector<QColor> flagColours;
        std::vector<QString> flagNames;
        QColor markerLabelBackground = QColor(0, 0, 0, 200);
        QColor markerLabelText = Qt::white;
    };

    using Formatter = std::function<QString(double)>;
    using Range = std::pair<double, double>;

    static constexpr int kSeriesCount = 6;

    explicit GraphWidget(QWidget* parent = nullptr);

    // Series 0 to 5; any other index throws std::out_of_range. An empty formatter gets the
    // default one (one decimal).
    void setData(int series, Axis axis, const graph::DataSet& data, Range range, Formatter formatter);
    // Labels of axis 0 or 1 read formatter(labelScale * value); an empty formatter gets the
    // default one (no decimals).
    void setAxisLabels(Axis axis, Range range, Formatter formatter, double labelScale);
    void setAxisTitle(int axis, const QString& title);
    void setXRange(double min, double max);
    // The time span the axis shows, as last set.
    Range xRange() const { return {mXMin, mXMax}; }
    // The union of the x bounds of the series that hold points; (0, 1) when none does.
    Range dataXRange() const;
    void setSeriesStyle(int series, SeriesStyle style);
    void setMarkers(std::vector<Marker> markers);
    Style graphStyle() const;
    void setGraphStyle(const Style& style);
    void clear();
    // Drops the images kept for the next drawing, for when the graph is not shown for a while.
    void releaseImages()
    {
        mFlagLayer = Layer{};
        mLineLayer = Layer{};
    }

    QString csvText() const;
    void copyToClipboard();

    // The names the transfer details pane uses: mode 1 is FlagArea.
    void setSeriesMode(int series, int mode);
    void setLeftAxisVisible(bool visible);
    void setStyle(const Style& style);
    using QWidget::setStyle;

signals:
    void dataCopiedToClipboard();
    void hoverTimeChanged(double t, bool active);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static QString defaultSeriesFormat(double value);

    struct SeriesView {
        Formatter formatter;
        Range range{0.0, 1.0};
        // The line is stroked as separate segments: Qt strokes a wide polyline that turns back
        // on itself many times per pixel far more slowly, and opaque segments look the same.
        std::vector<QLineF> lineSegments;
        // The top edge of the fill below the line; each drawing makes its own path of it.
        std::vector<QPointF> fillTops;
        Axis axis = LeftAxis;
        bool pathsValid = false;
        SeriesStyle style = Line;
        double gapThreshold = 0.0; // of the data, kept for the paints that need it
    };

    // A drawing of series kept as an image until the data, the size, the x range or the style
    // changes, so that repaints for the hover read-out only compose it.
    struct Layer {
        QImage image;
        graph::StripRenderer renderer;
        bool valid = false;
    };

    // One stretch of a flag area in screen coordinates: a dot, or an area with its top line.
    struct FlagShape {
        QColor colour;
        bool dot = false;
        QPointF dotCentre;
        std::vector<QPointF> areaTops;
        std::vector<QLineF> lineSegments;
    };

    struct AxisView {
        bool labelsSet = false;
        double labelScale = 1.0;
        Formatter formatter;
        Range range{0.0, 0.0};
    };

    // One series' entry of the hover read-out.
    struct HoverEntry {
        int series = 0;
        double value = 0.0;
        QString text;
        QColor colour;
        bool flagSeries = false;
        QString flagName;
    };

    void showContextMenu(const QPoint& pos);
    QRectF computePlotRect() const;
    graph::ScreenMapping screenMapping(int series) const;
    double mapX(double x) const;
    double mapY(int series, double y, bool clampToPlot) const;
    QPointF mapPoint(int series, const graph::Point& p, bool clampY) const;
    QColor flagColour(int series, int flag) const;
    bool anySeriesWithPoints(SeriesStyle style) const;
    int gridDivisions() const;

    void invalidateLayers();
    // Redraws an invalid layer: prepare builds what the drawing needs, then draw paints it on
    // several threads at once, so it only reads; lineExtent tells how far its lines reach.
    void paintLayer(QPainter& painter, Layer& layer, void (GraphWidget::*prepare)(),
                    void (GraphWidget::*draw)(QPainter&) const,
                    Range (GraphWidget::*lineExtent)(double, double) const);
    void paintTimeAxis(QPainter& painter);
    void paintGrid(QPainter& painter);
    void paintAxisLabels(QPainter& painter);
    void paintAxisTitles(QPainter& painter);
    void buildFlagShapes();
    void paintFlagAreas(QPainter& painter) const;
    // The x range covered by the lines of a layer that reach [left, right].
    Range flagLineExtent(double left, double right) const;
    Range seriesLineExtent(double left, double right) const;
    void paintMarkers(QPainter& painter);
    void buildInvalidPaths();
    void paintLineSeries(QPainter& painter) const;
    void buildPaths(int series);
    void paintHover(QPainter& painter);
    std::vector<HoverEntry> hoverEntries(double t) const;
    void endHover();

    std::array<graph::DataSet, kSeriesCount> mSeries;
    std::array<SeriesView, kSeriesCount> mViews;
    std::array<AxisView, 2> mAxes;
    std::array<QString, 2> mAxisTitles;
    double mXMin = 0.0;
    double mXMax = 1.0;
    double mXScale = 1.0;
    bool mHoverActive = false;
    double mHoverFraction = 0.0;
    std::vector<Marker> mMarkers;
    Style mStyle;
    QRectF mPlotRect;
    std::vector<FlagShape> mFlagShapes;
    Layer mFlagLayer;
    Layer mLineLayer;
};
