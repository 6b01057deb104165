/*
 * Checks the calculations behind the transfer graphs: the top and decimals of the rate axis, the
 * number formats, the legend's markup and the markers with the x range they need. No widget is
 * built. The tests fill a monitor::EventLog in memory, mostly through logWith and legendFor, pass
 * it to the functions under test and compare what comes back.
 */
#include "core/transfers/transfergraphtexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace transfergraph;

namespace {

// A negative maximum leaves that series empty, while the send rate gets its point in every case.
// So logWith(-1, 2000000) is a log with nothing but a send rate of 2000000, and logWith(0) still
// has two throughput points, both at 0.
monitor::EventLog logWith(double throughputMax, double sendRateMax = 0, double rateCapMax = -1)
{
    monitor::EventLog log;
    if (throughputMax >= 0) {
        log.throughput.addPoint(1, throughputMax / 2, 2);
        log.throughput.addPoint(2, throughputMax, 2);
    }
    log.sendRate.addPoint(1, sendRateMax);
    if (rateCapMax >= 0)
        log.rateCap.addPoint(1, rateCapMax);
    return log;
}

// One flag colour for each limiting code from 0 to 9. The series colours differ from it and from
// each other, so an expected string shows which source a colour came from.
LegendColours legendColours()
{
    LegendColours c;
    c.flagColours = std::vector<QColor>(10, QColor("#112233"));
    c.flagColours[3] = QColor(); // falls back to the throughput colour
    c.throughput = QColor("#00ff00");
    c.packetLoss = QColor("#ff0000");
    c.rateCap = QColor("#0000ff");
    return c;
}

// Each code becomes the flag of one throughput point, at x = 1, 2 and so on. The rate stays at
// 1e6, so nothing but the flags can change the legend.
QString legendFor(std::vector<int> codes, bool loss = false, bool cap = false, const QString& capSource = {})
{
    monitor::EventLog log;
    double x = 0;
    for (int code : codes)
        log.throughput.addPoint(++x, 1e6, code);
    log.rateCapSource = capSource;
    return throughputLegend(log, legendColours(), loss, cap);
}

} // namespace

TEST(TransferGraphs, RateAxisTopAndLabelDecimals)
{
    struct Case {
        monitor::EventLog log;
        double top;
        int precision;
    };
    // The top is the throughput maximum plus a fifth: 800000 gives 960000. A cap counts with a
    // twentieth added, so 5000000 gives 5250000 and beats 3600000, while 1000000 gives 1050000 and
    // loses. The send rate alone gets no headroom.
    const std::vector<Case> cases = {
        {logWith(800000), 960000, 3},
        {logWith(9000000), 10800000, 1},
        {logWith(5000000), 6000000, 2},
        {logWith(3000000, 0, 5000000), 5250000, 2},   // the cap raises the top
        {logWith(3000000, 0, 1000000), 3600000, 2},   // a lower cap does not
        {logWith(-1, 2000000), 2000000, 2},           // no throughput: the send rate's maximum
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(throughputTop(c.log), c.top);
        EXPECT_EQ(throughputLabelPrecision(throughputTop(c.log)), c.precision) << c.top;
    }
}

// A graph with nothing above 0, or with samples that are not numbers, still gets an axis that
// spans something, and the samples that are not numbers never reach a series.
TEST(TransferGraphs, DegenerateAndNonFiniteSamples)
{
    EXPECT_GT(throughputTop(logWith(0)), 0.0);
    EXPECT_GT(throughputTop(logWith(-1, 0)), 0.0);
    EXPECT_GT(rateAxisTop(0.0), 0.0);
    EXPECT_GT(rateAxisTop(std::numeric_limits<double>::quiet_NaN()), 0.0);

    graph::DataSet data;
    // Two samples have a y that is not finite and one has an infinite x, so only (1, 10) and (4,
    // 20) remain. The maxima of 4 and 20 show that the dropped points leave no trace in the range.
    data.addPoint(1, 10);
    data.addPoint(2, std::numeric_limits<double>::quiet_NaN());
    data.addPoint(3, std::numeric_limits<double>::infinity());
    data.addPoint(std::numeric_limits<double>::infinity(), 5);
    data.addPoint(4, 20, 7);
    const graph::DataSet clean = finiteSeries(data);
    ASSERT_EQ(clean.points.size(), 2u);
    EXPECT_EQ(clean.maxY, 20.0);
    EXPECT_EQ(clean.maxX, 4.0);
    EXPECT_EQ(clean.points[1].flag, 7);

    monitor::EventLog log = logWith(1000000);
    log.throughput.display.addPoint(3, std::numeric_limits<double>::infinity(), 2);
    EXPECT_DOUBLE_EQ(throughputTop(log), 1200000) << "an infinite sample does not set the top";
}

TEST(TransferGraphs, ValueFormatters)
{
    // Rates go in as bit/s and come out in millions, with at least one decimal and as many as the
    // value needs: 12000020 takes five.
    EXPECT_EQ(rateText(12000000), "12.0");
    EXPECT_EQ(rateText(12500000), "12.50");
    EXPECT_EQ(rateText(12003000), "12.003");
    EXPECT_EQ(rateText(12000020), "12.00002");
    EXPECT_EQ(packetLossText(2.6), "3");
    EXPECT_EQ(axisLabelText(0.96, 3), "0.960");
    EXPECT_EQ(rateAxisPrecision(12000000), 0);
    EXPECT_EQ(rateAxisPrecision(12500000), 1);
    EXPECT_EQ(rateAxisPrecision(12003000), 3);
    EXPECT_EQ(rateAxisPrecision(12000010), 4) << "at most 4 decimals";
}

TEST(TransferGraphs, ThroughputLegend)
{
    const QString block = "<font color=#00ff00>██</font> ";
    EXPECT_EQ(legendFor({5, 6, 5}), block + "throughput (Mbit/s)") << "queued and disconnected are only noted";
    EXPECT_EQ(legendFor({}), "throughput (Mbit/s) limited by:&nbsp;&nbsp;" + block + "not reported");
    EXPECT_EQ(legendFor({-1, 10}), "throughput (Mbit/s) limited by:&nbsp;&nbsp;" + block + "not reported")
        << "codes outside 0 to 9 are ignored";
    // Code 8 occurs twice but is listed once, code 5 is left out, and code 3 comes before 8
    // although it was recorded later.
    EXPECT_EQ(legendFor({8, 3, 8, 5}),
              "throughput (Mbit/s) limited by:&nbsp;&nbsp;" + block + "speed limit"
                  + "&nbsp;&nbsp;<font color=#112233>██</font> receiver disk")
        << "code order; an invalid flag colour falls back to the series colour";
    EXPECT_TRUE(legendFor({2}, true, false).endsWith("&nbsp;&nbsp;<font color=#ff0000>━━</font>  packet loss (%)"));
    EXPECT_TRUE(legendFor({2}, false, true).endsWith("<font color=#0000ff>━━</font>  rate cap"));
    EXPECT_TRUE(legendFor({2}, false, true, "server <policy>").endsWith(" rate cap - server &lt;policy&gt;"))
        << "the server's source text is escaped";
}

TEST(TransferGraphs, Markers)
{
    monitor::EventLog log;
    // Stored out of time order, so the expected list proves the sorting.
    log.urgencyChanges = {{20, "low", "high"}, {5, "high", "idle"}, {30, "medium", "urgent"}};
    log.stateBands = {{10, 15, 0, false}, {40, 0, 1, true}};
    MarkerColours colours;
    colours.flagColours = std::vector<QColor>(10, QColor("#111111"));
    colours.flagColours[6] = QColor("#666666");
    colours.fallback = QColor("#00ff00");
    colours.paused = QColor("#aaaaaa");
    colours.urgency = QColor("#bbbbbb");

    // The open span began at 40, so it has lasted 2.9 s here and gets no marker. At 43.0 it has
    // lasted exactly 3 s and gets one.
    log.snapshotElapsed = 42.9;
    std::vector<Marker> markers = graphMarkers(log, colours, 41.0);
    QStringList texts;
    for (const Marker& m : markers)
        texts << m.text;
    EXPECT_EQ(texts, QStringList({"idle ↓", "paused", "high ↑", "urgent ↓"}))
        << "sorted by time; an open span under 3 s has no marker; an unknown urgency is after idle";
    EXPECT_EQ(markers[1].colour, QColor("#aaaaaa"));
    EXPECT_EQ(markers[0].colour, QColor("#bbbbbb"));

    log.snapshotElapsed = 43.0;
    markers = graphMarkers(log, colours, 41.0);
    ASSERT_EQ(markers.size(), 5u);
    EXPECT_EQ(markers.back().text, "no connection");
    EXPECT_EQ(markers.back().x, 40.0);
    EXPECT_EQ(markers.back().colour, QColor("#666666"));

    EXPECT_EQ(shownXRange(log, {1.0, 41.0}), std::make_pair(1.0, 43.0)) << "an open span reaches the snapshot";
    log.stateBands.back().open = false;
    EXPECT_EQ(shownXRange(log, {1.0, 41.0}), std::make_pair(1.0, 41.0));
}
