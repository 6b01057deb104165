#pragma once

#include "core/monitor/eventlog.h"
#include "core/values/graph/graphdataset.h"

#include <QColor>
#include <QString>

#include <utility>
#include <vector>

// The arithmetic and texts behind the transfer graphs: value formatters, y ranges, legends and
// markers. Rates are in bit/s, shown as Mbit/s.
namespace transfergraph {

// A rate with as many decimals as its fraction needs (1 to 5).
QString rateText(double bitsPerSecond);
QString packetLossText(double percent);
QString axisLabelText(double value, int precision);

// The copy of a series that a graph may draw: NaN and infinite samples dropped, bounds
// recomputed from what is left.
graph::DataSet finiteSeries(const graph::DataSet& data);

// The top of the throughput graph's rate axis, always above 0, and its label decimals.
double throughputTop(const monitor::EventLog& log);
int throughputLabelPrecision(double top);
// The top of a rate axis of the file-read graph, always above 0, and its label decimals.
double rateAxisTop(double maximum);
int rateAxisPrecision(double maximum);

// "<font color=#rrggbb>██</font> text" (block) or with "━━" (line).
QString legendBlock(const QColor& colour, const QString& text);
QString legendLine(const QColor& colour, const QString& text);

struct LegendColours {
    std::vector<QColor> flagColours;
    QColor throughput; // series colour 2
    QColor packetLoss; // series colour 4
    QColor rateCap;    // series colour 5
};

// The throughput graph's legend for what the log shows: the limiting factors that occur, then
// packet loss and the rate cap when they are drawn.
QString throughputLegend(const monitor::EventLog& log, const LegendColours& colours, bool packetLossShown,
                         bool rateCapShown);

struct Marker {
    double x = 0.0;
    QString text;
    QColor colour;
};

struct MarkerColours {
    std::vector<QColor> flagColours;
    QColor fallback;  // series colour 2
    QColor paused;    // "detail_label"
    QColor urgency;   // "detail_axis"
};

// Markers of the state spans and urgency changes, earliest first. dataXMax is the right end of
// the drawn data; an open span younger than 3 seconds at the later of it and the snapshot has
// no marker yet.
std::vector<Marker> graphMarkers(const monitor::EventLog& log, const MarkerColours& colours, double dataXMax);

// True when urgency to comes before from in "critical", "high", "medium", "low", "idle";
// unknown names count as after "idle".
bool urgencyRaised(const std::string& from, const std::string& to);

// The x range to show: the data's, stretched to the snapshot while the last state span is open.
std::pair<double, double> shownXRange(const monitor::EventLog& log, std::pair<double, double> dataRange);

// The shortest time span a transfer graph shows, in seconds: the first samples fill the chart
// from the left instead of a fraction of a second stretched across it.
constexpr double kMinimumShownSpan = 10.0;
std::pair<double, double> withMinimumSpan(std::pair<double, double> range, double span = kMinimumShownSpan);

} // namespace transfergraph
