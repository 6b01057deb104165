/*
 * Checks the number work behind the graphs, from raw samples to what is drawn. Samples enter a
 * DataSet, which tracks bounds and interpolates; a DownsampledDataSet keeps them all in raw and a
 * smaller display set beside them, made either by picking samples (downsample) or by averaging
 * them in time buckets (rebucket). Further tests cover axis ranges and time labels, the splitting
 * of a line into coloured runs and the thinning of points to screen columns. Where a faster or
 * incremental way exists, it is compared with the plain way over the whole data.
 */
#include "core/values/graph/graphdataset.h"
#include "core/values/graph/graphdecimation.h"
#include "core/values/graph/graphdownsampleddataset.h"
#include "core/values/graph/graphflagruns.h"
#include "core/values/graph/graphreduction.h"
#include "core/values/texts/formatduration.h"
#include "ui/common/graph/graphaxis.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <limits>

namespace {

using graph::DataSet;
using graph::DownsampledDataSet;
using graph::Point;

bool samePoint(const Point& a, const Point& b)
{
    // Exact comparison is right here, because picked samples are copies and not recomputed values.
    // A NaN coordinate would match nothing.
    return a.x == b.x && a.y == b.y && a.flag == b.flag;
}

// Every display point is a raw sample, in raw order.
bool isOrderedSubset(const std::vector<Point>& display, const std::vector<Point>& raw)
{
    // r only moves forward and steps past each match, so order counts and one raw sample cannot
    // serve two display points. With raw a, b, c the display a, c passes and c, a fails.
    std::size_t r = 0;
    for (const Point& p : display) {
        while (r < raw.size() && !samePoint(raw[r], p))
            ++r;
        if (r == raw.size())
            return false;
        ++r;
    }
    return true;
}

DataSet twoPoints()
{
    DataSet set("s");
    set.addPoint(0, 10);
    set.addPoint(10, 20);
    return set;
}

TEST(GraphDataSetTest, NewSetHasEmptyBounds)
{
    DataSet set;
    EXPECT_EQ(set.name, "unnamed");
    // The minimum starts at the largest double and the maximum at its negative, so the first real
    // sample replaces both. Comparisons with NaN are false, which leaves the bounds alone.
    EXPECT_EQ(set.minX, std::numeric_limits<double>::max());
    EXPECT_EQ(set.maxY, -std::numeric_limits<double>::max());
    set.addPoint(std::nan(""), std::nan(""));
    EXPECT_EQ(set.minX, std::numeric_limits<double>::max()); // NaN never widens
    set.addPoint(3, -2, 4);
    EXPECT_EQ(set.minX, 3);
    EXPECT_EQ(set.maxX, 3);
    EXPECT_EQ(set.minY, -2);
}

TEST(GraphDataSetTest, ValueAtInterpolatesAndHoldsEnds)
{
    const DataSet set = twoPoints();
    // Between the samples the value is on the line: at 2.5 it is 10 + 10 * 0.25 = 12.5. Outside
    // them the nearest end value holds.
    const std::pair<double, double> cases[] = {{5, 15}, {-1, 10}, {0, 10}, {10, 20}, {11, 20}, {2.5, 12.5}};
    for (const auto& [x, y] : cases)
        EXPECT_DOUBLE_EQ(set.valueAt(x), y) << x;

    DataSet empty;
    empty.defaultValue = 7;
    EXPECT_EQ(empty.valueAt(3), 7);
}

TEST(GraphDataSetTest, PointBefore)
{
    const DataSet set = twoPoints();
    ASSERT_NE(set.pointBefore(9.9), nullptr);
    EXPECT_EQ(set.pointBefore(9.9)->x, 0);
    // A sample exactly at x counts, so 10 finds the second point, not the first. Before the first
    // sample, or in an empty set, there is no point to return.
    EXPECT_EQ(set.pointBefore(10)->y, 20);
    EXPECT_EQ(set.pointBefore(1e9)->x, 10);
    EXPECT_EQ(set.pointBefore(-0.1), nullptr);
    EXPECT_EQ(DataSet().pointBefore(0), nullptr);
}

TEST(GraphLttbTest, ReducesTo480AndKeepsFlags)
{
    DataSet set("rate");
    // 481 samples are one more than the limit, the smallest input that has to be reduced.
    for (int i = 0; i < 481; ++i)
        set.addPoint(i, std::sin(i * 0.1) * 100, i % 7);
    DataSet reduced = graph::lttb(set);
    ASSERT_EQ(reduced.points.size(), 480u);
    EXPECT_EQ(reduced.name, "rate");
    EXPECT_TRUE(isOrderedSubset(reduced.points, set.points)); // flags travel with their points
    EXPECT_TRUE(samePoint(reduced.points.front(), set.points.front()));
    EXPECT_TRUE(samePoint(reduced.points.back(), set.points.back()));

    // Exactly at the limit no sample is dropped.
    set.points.resize(480);
    EXPECT_EQ(graph::lttb(set).points.size(), 480u);
}

TEST(GraphLttbTest, KeepsTheSpike)
{
    DataSet set;
    // One sample of 1000 stands among 4999 of 1. Taking every tenth or eleventh sample would
    // probably miss it; the largest-triangle choice picks it, because it spans the biggest area in
    // its bucket.
    for (int i = 0; i < 5000; ++i)
        set.addPoint(i, i == 2345 ? 1000 : 1);
    DataSet reduced = graph::lttb(set);
    EXPECT_EQ(reduced.maxY, 1000);
}

TEST(GraphDownsampleTest, TriggersFrom541Points)
{
    DownsampledDataSet series("rate");
    for (int i = 0; i < 540; ++i)
        series.addPoint(i, i % 13);
    // A reduction needs more than 540 points and goes down to 480. The false result says the
    // display was left as it was.
    EXPECT_FALSE(series.downsample());
    EXPECT_EQ(series.display.points.size(), 540u);

    series.addPoint(540, 3);
    EXPECT_TRUE(series.downsample());
    ASSERT_EQ(series.display.points.size(), 480u);
    EXPECT_TRUE(samePoint(series.display.points.front(), series.raw.points.front()));
    EXPECT_TRUE(samePoint(series.display.points.back(), series.raw.points.back()));
    EXPECT_EQ(series.display.name, "rate");
}

// Downsampling before every sample, as the monitor does: each reduction is the reduction of the
// whole raw set, so display never grows past 480 points and the one sample added since.
TEST(GraphDownsampleTest, EachReductionIsTheReductionOfEverySample)
{
    DownsampledDataSet series;
    std::size_t largest = 0;
    for (int i = 0; i < 4000; ++i) {
        // Reduce first, then add, so the newest sample is the last display point whether or not a
        // reduction took place.
        series.downsample();
        // A full reduction is costly, so it is compared only at i = 997, 1994, 2991 and 3988. The
        // second condition leaves out i = 0, when there is no data.
        if (i % 997 == 0 && i > 540) {
            const DataSet whole = graph::lttb(series.raw);
            ASSERT_EQ(series.display.points.size(), whole.points.size()) << i;
            for (std::size_t k = 0; k < whole.points.size(); ++k)
                ASSERT_TRUE(samePoint(series.display.points[k], whole.points[k])) << i << " " << k;
        }
        series.addPoint(i * 0.5, std::fmod(i * 7.3, 101.0), i % 3);
        largest = std::max(largest, series.display.points.size());
    }
    EXPECT_EQ(series.raw.points.size(), 4000u);
    EXPECT_TRUE(samePoint(series.display.points.back(), series.raw.points.back()));
    EXPECT_TRUE(isOrderedSubset(series.display.points, series.raw.points));
    // The largest size comes just before the first reduction: 540 points are still left alone, and
    // one more makes 541. From then on it swings between 480 and 481.
    EXPECT_EQ(largest, 541u);
}

TEST(GraphRebucketTest, WidthFollowsTheSpan)
{
    DownsampledDataSet narrow;
    // Samples from 0.2 to 479.7 fall into buckets 0 to 479, two in each, so width 1 gives exactly
    // the 480 allowed.
    for (double x = 0.2; x < 480.0; x += 0.5)
        narrow.addPoint(x, 1);
    narrow.rebucket();
    EXPECT_EQ(narrow.bucketWidth, 1.0);
    EXPECT_EQ(narrow.display.points.size(), 480u);

    DownsampledDataSet wide;
    // 0 to 480 would need 481 buckets of width 1. The width doubles to 2, which leaves buckets 0
    // to 240.
    for (int x = 0; x <= 480; ++x)
        wide.addPoint(x, 1);
    wide.rebucket();
    EXPECT_EQ(wide.bucketWidth, 2.0);
    EXPECT_EQ(wide.display.points.size(), 241u);
}

TEST(GraphRebucketTest, WeightedMeanAndFlag)
{
    DownsampledDataSet series;
    series.addPoint(10.0, 100, 3);
    series.addPoint(10.5, 200, 4);
    series.addPoint(11.0, 50, 1);
    series.rebucket();
    ASSERT_EQ(series.display.points.size(), 2u);
    const Point& merged = series.display.points[0];
    // A sample weighs the gap to the next one. Both in bucket 10 weigh 0.5, so x is 10.25 and y is
    // (100 + 200) / 2 = 150.
    EXPECT_DOUBLE_EQ(merged.x, 10.25);
    EXPECT_DOUBLE_EQ(merged.y, 150);
    EXPECT_EQ(merged.flag, 4); // equal weights: the later flag
    EXPECT_EQ(series.completedBuckets, 2u);
    // Raw index 2 is the sample at 11.0, the start of the bucket that is still open, so the next
    // pass can begin there.
    EXPECT_EQ(series.nextRawIndex, 2u);
    // The display bounds follow the merged points: 150, not the raw peak of 200.
    EXPECT_DOUBLE_EQ(series.display.maxY, 150);
}

// Each pass recomputes only the open bucket; the result equals a pass over all samples at once.
TEST(GraphRebucketTest, IncrementalPassesMatchOnePass)
{
    DownsampledDataSet incremental("tp");
    DownsampledDataSet whole("tp");
    for (int i = 0; i < 3000; ++i) {
        double x = i * 0.37;
        double y = std::fmod(i * 11.0, 97.0);
        int flag = (i / 40) % 4;
        incremental.addPoint(x, y, flag);
        whole.addPoint(x, y, flag);
        // The width grows on the way, from 1 to 2 once x passes 480 (i = 1298) and to 4 once it
        // passes 960 (i = 2595). Buckets filled at a smaller width must then be built again, or
        // they would not match the single pass.
        incremental.rebucket();
    }
    whole.rebucket();
    // The last x is 1109.63. Width 2 would need 555 buckets, more than 480, while width 4 needs
    // 278.
    EXPECT_EQ(incremental.bucketWidth, 4.0);
    ASSERT_EQ(incremental.display.points.size(), whole.display.points.size());
    for (std::size_t k = 0; k < whole.display.points.size(); ++k) {
        EXPECT_DOUBLE_EQ(incremental.display.points[k].x, whole.display.points[k].x) << k;
        EXPECT_DOUBLE_EQ(incremental.display.points[k].y, whole.display.points[k].y) << k;
        EXPECT_EQ(incremental.display.points[k].flag, whole.display.points[k].flag) << k;
    }
    EXPECT_LE(whole.display.points.size(), 480u);
}

TEST(GraphRebucketTest, SkipsNonFiniteSamplesAndEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    DownsampledDataSet series;
    // Only the samples at 1.0, 1.5 and 3.0 are usable. An infinite x must not stretch the span,
    // and a NaN must not spoil a mean, since any sum with NaN is NaN.
    series.addPoint(nan, 5);
    series.addPoint(1.0, 10);
    series.addPoint(inf, 5);
    series.addPoint(1.5, 30);
    series.addPoint(2.0, nan);
    series.addPoint(3.0, 20);
    series.addPoint(-inf, 1);
    series.rebucket();
    EXPECT_EQ(series.bucketWidth, 1.0);
    // Buckets 1 and 3 hold samples. Bucket 2 has none that count and yields no point, not a zero.
    ASSERT_EQ(series.display.points.size(), 2u);
    for (const Point& p : series.display.points) {
        EXPECT_TRUE(std::isfinite(p.x));
        EXPECT_TRUE(std::isfinite(p.y));
    }
    EXPECT_DOUBLE_EQ(series.display.points[0].x, 1.25);
    EXPECT_DOUBLE_EQ(series.display.points[1].y, 20);

    // A span too wide for any number of doublings still ends.
    DownsampledDataSet huge;
    huge.addPoint(-1e300, 1);
    huge.addPoint(1e300, 2);
    huge.rebucket();
    EXPECT_TRUE(std::isfinite(huge.bucketWidth));
    EXPECT_EQ(huge.display.points.size(), 2u);

    DownsampledDataSet onlyNan;
    onlyNan.addPoint(nan, nan);
    onlyNan.rebucket();
    EXPECT_TRUE(onlyNan.display.points.empty());
}

TEST(GraphBucketAggregateTest, LastPointWeights)
{
    // The last sample of the set weighs its gap to the one before; alone, the bucket width.
    std::vector<Point> points = {{0, 10, -1}, {0.25, 30, -1}};
    // The end index is exclusive. Both samples weigh 0.25, so y is (10 + 30) / 2 = 20; had the
    // last one weighed the bucket width of 1, it would be 26.
    Point p = graph::bucketAggregate(points, 0, 2, 1.0);
    EXPECT_DOUBLE_EQ(p.y, 20);
    std::vector<Point> single = {{4, 9, 2}};
    Point q = graph::bucketAggregate(single, 0, 1, 2.0);
    EXPECT_DOUBLE_EQ(q.y, 9);
    EXPECT_EQ(q.flag, 2);
    // A zero gap still counts a little.
    std::vector<Point> same = {{1, 10, 1}, {1, 50, 2}, {2, 0, 3}};
    // The third point lies outside the range and only supplies the gap for the second. The weights
    // are nearly 0 and 1, so the second sample decides both value and flag.
    Point r = graph::bucketAggregate(same, 0, 2, 1.0);
    EXPECT_NEAR(r.y, 50, 1e-4);
    EXPECT_EQ(r.flag, 2);
}

TEST(GraphAxisTest, NiceAxis)
{
    struct Case {
        double min, max;
        int ticks;
        graph::AxisRange expected;
    };
    const double largest = std::numeric_limits<double>::max();
    // For 0 to 973 the range rounds up to 1000, and 1000 / 9 is about 111, which rounds to a step
    // of 100. For 12 to 88 the step is 20 and the ends move out to multiples of it, 0 and 100. An
    // empty span, or the reversed bounds of a set without samples, falls back to 0 to 1 with step
    // 0.
    const Case cases[] = {
        {0, 1, 5, {0, 1, 0.2}},
        {0, 973, 10, {0, 1000, 100}},
        {3, 3, 5, {0, 1, 0}},
        {largest, -largest, 5, {0, 1, 0}},
        {12, 88, 5, {0, 100, 20}},
    };
    for (const Case& c : cases) {
        graph::AxisRange r = graph::niceAxis(c.min, c.max, c.ticks);
        EXPECT_DOUBLE_EQ(r.min, c.expected.min) << c.min << " " << c.max;
        EXPECT_DOUBLE_EQ(r.max, c.expected.max) << c.min << " " << c.max;
        EXPECT_DOUBLE_EQ(r.step, c.expected.step) << c.min << " " << c.max;
    }
}

// A short transfer's time axis: the labels under the ticks never repeat; a span too short for
// its ticks (or none at all, a single sample) labels only where the time reads differently.
TEST(GraphAxisTest, TimeLabelsOfShortSpansDoNotRepeat)
{
    struct Case {
        double min, max;
        // digits is the number of decimals expected in the labels, and shown is how many ticks get
        // a label that is not empty.
        int ticks, digits, shown;
    };
    // The step is the span over ticks - 1. For 0 to 9 with 10 ticks it is 1 and needs no decimals;
    // for 0 to 3 it is 0.33 and takes two. From 0.07 to 0.0705 the ticks are 0.000125 apart and
    // read alike even with three decimals, so only one label is shown.
    const Case cases[] = {
        {0, 3, 10, 2, 10},     {0, 3.2, 5, 2, 5},       {0.5, 1.5, 5, 2, 5},  {0, 9, 10, 0, 10},
        {0, 600, 10, 0, 10},   {0, 4, 5, 0, 5},         {0.07, 0.1, 5, 3, 5}, {0.07, 0.0705, 5, 3, 1},
        {0.07, 0.07, 10, 0, 1}, {12.3, 12.3, 5, 0, 1},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.min) + " " + std::to_string(c.max) + " " + std::to_string(c.ticks);
        EXPECT_EQ(graph::timeLabelDigits(c.min, c.max, c.ticks), c.digits) << what;
        const std::vector<QString> labels = graph::timeLabels(c.min, c.max, c.ticks);
        // There is one entry per tick even where the text is left out, so labels and ticks keep
        // the same index.
        ASSERT_EQ(int(labels.size()), c.ticks) << what;
        EXPECT_FALSE(labels.front().isEmpty()) << what;
        QSet<QString> shown;
        for (const QString& label : labels) {
            if (label.isEmpty())
                continue;
            EXPECT_FALSE(shown.contains(label)) << what << " repeats " << label.toStdString();
            shown.insert(label);
        }
        EXPECT_EQ(int(shown.size()), c.shown) << what;
    }
}

TEST(GraphAxisTest, NiceNumber)
{
    // Results are 1, 2, 5 or 10 times a power of ten. With false the value is rounded up, so 200
    // stays and 201 becomes 500; with true it goes to a near one, so 111 becomes 100.
    EXPECT_DOUBLE_EQ(graph::niceNumber(973, false), 1000);
    EXPECT_DOUBLE_EQ(graph::niceNumber(200, false), 200);
    EXPECT_DOUBLE_EQ(graph::niceNumber(201, false), 500);
    EXPECT_DOUBLE_EQ(graph::niceNumber(111, true), 100);
    EXPECT_DOUBLE_EQ(graph::niceNumber(0.25, true), 0.2);
    EXPECT_DOUBLE_EQ(graph::niceNumber(0.8, true), 1);
}

TEST(GraphFlagRunsTest, RunsShareBoundaryExceptAcrossPauses)
{
    auto colours = [](const Point& p) { return p.flag == 1 ? QColor(Qt::red) : QColor(Qt::blue); };
    auto single = [](const Point&) { return QColor(Qt::green); };
    std::vector<Point> steady = {{0, 1, 1}, {1, 1, 1}, {2, 1, 2}, {3, 1, 2}};
    auto runs = graph::flagRuns(steady, graph::gapThreshold(steady), colours);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].first, 0u);
    // Both runs include point 2. Without the shared point the line would have a hole between 1 and
    // 2 where the colour changes.
    EXPECT_EQ(runs[0].last, 2u);
    EXPECT_EQ(runs[1].first, 2u);
    EXPECT_EQ(runs[1].last, 3u);
    // A threshold of 0 turns splitting at gaps off. Runs follow the colour and not the flag, so
    // one colour for all gives one run.
    EXPECT_EQ(graph::flagRuns(steady, 0, single).size(), 1u);

    std::vector<Point> paused = {{0, 1, 1}, {1, 1, 1}, {10, 1, 2}, {11, 1, 2}};
    // The gaps are 1, 9 and 1, and the threshold is three times the common gap. The 9 is above it,
    // so the runs do not share a point and no line crosses the pause.
    EXPECT_DOUBLE_EQ(graph::gapThreshold(paused), 3);
    runs = graph::flagRuns(paused, graph::gapThreshold(paused), colours);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].last, 1u);
    EXPECT_EQ(runs[1].first, 2u);

    std::vector<Point> lone = {{0, 1, 1}, {10, 1, 1}, {11, 1, 1}, {12, 1, 1}};
    runs = graph::flagRuns(lone, graph::gapThreshold(lone), single);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].first, runs[0].last); // drawn as a dot
    EXPECT_EQ(graph::gapThreshold(std::vector<Point>{Point{1, 1, 1}}), 0);
}

TEST(GraphDecimationTest, KeepsEachColumnsEndsAndExtremes)
{
    // Column 10 holds five points, column 11 one, column 12 two.
    const std::vector<QPointF> points = {{10.0, 5}, {10.2, 9}, {10.4, 1}, {10.6, 4}, {10.8, 6},
                                         {11.5, 3}, {12.1, 2}, {12.9, 8}};
    // Column 10 keeps its first point, its largest and smallest y and its last point. Only (10.6,
    // 4) is none of these and goes.
    const std::vector<QPointF> expected = {{10.0, 5}, {10.2, 9}, {10.4, 1}, {10.8, 6}, {11.5, 3}, {12.1, 2}, {12.9, 8}};
    EXPECT_EQ(graph::decimateColumns(points), expected);

    // Each column gives its smallest y, the highest spot on a screen where y grows downwards, at
    // its first and last x. A column with one point gives one.
    const std::vector<QPointF> tops = {{10.0, 1}, {10.8, 1}, {11.5, 3}, {12.1, 2}, {12.9, 2}};
    EXPECT_EQ(graph::columnTops(points), tops);
    EXPECT_TRUE(graph::decimateColumns({}).empty());
}

// Decimating straight from the data keeps exactly the points that mapping every point first
// and decimating the screen points keeps.
TEST(GraphDecimationTest, StraightFromTheDataMatchesMappingEveryPoint)
{
    auto noisy = [](std::size_t count, double step) {
        std::vector<Point> points;
        // The uneven part comes from arithmetic on the index, not from a random source, so each
        // run sees the same data. y ranges from about -40 to 139 and so leaves a plot of 0 to 100
        // on both sides.
        for (std::size_t i = 0; i < count; ++i)
            points.push_back({double(i) * step, 50.0 + 40.0 * std::sin(double(i) * 0.01) + double((i * 7919) % 100) - 50.0});
        return points;
    };
    const graph::ScreenMapping plot {0.0, 1.0 / 1000.0, 60.0, 880.0, 0.0, 1.0 / 100.0, 16.0, 352.0};
    graph::ScreenMapping zoomed = plot;
    zoomed.xMin = 400.0;
    zoomed.xScale = 1.0 / 50.0;
    zoomed.yMin = 30.0;
    zoomed.yScale = 1.0 / 40.0;
    graph::ScreenMapping flat = plot;
    // With a scale of 0 each y lands on the same height, so both ways must settle ties for highest
    // and lowest alike.
    flat.yScale = 0.0;
    struct Case {
        const char* name;
        std::vector<Point> points;
        std::size_t first, last;
        graph::ScreenMapping mapping;
        bool clampAll;
    } cases[] = {
        {"many points per column", noisy(100000, 0.01), 0, 99999, plot, false},
        {"fewer points than columns", noisy(300, 1000.0 / 299.0), 0, 299, plot, false},
        {"zoomed, y beyond the plot", noisy(100000, 0.01), 39000, 45500, zoomed, false},
        {"zoomed, y held inside", noisy(100000, 0.01), 39000, 45500, zoomed, true},
        {"one point", noisy(10, 1.0), 4, 4, plot, false},
        {"flat y scale", noisy(5000, 0.2), 0, 4999, flat, false},
    };
    for (const Case& c : cases) {
        std::vector<QPointF> mapped;
        // last is inclusive, so the case with first and last both 4 maps one point.
        for (std::size_t k = c.first; k <= c.last; ++k) {
            const Point& p = c.points[k];
            // The first point is held inside the plot even when the others are not. The direct way
            // follows the same rule, and the results would differ at that point otherwise.
            mapped.emplace_back(c.mapping.screenX(p.x), c.mapping.screenY(p.y, c.clampAll || k == c.first));
        }
        EXPECT_EQ(graph::decimatedColumns(c.points, c.first, c.last, c.mapping, c.clampAll), graph::decimateColumns(mapped))
            << c.name;
    }
}

} // namespace
