/*
 * Keeps a full series beside a smaller copy for drawing. New samples go to both, so the copy grows
 * until the next reduction replaces it. One reduction picks samples from the whole of raw each
 * time; the other averages time buckets and carries its width, bucket count and raw position from
 * call to call, so that only the last bucket and later samples are computed.
 */
#include "core/values/graph/graphdownsampleddataset.h"

#include "core/values/graph/graphreduction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace graph {

namespace {

constexpr std::size_t kReductionTrigger = 541;
constexpr int64_t kBucketLimit = 480;
constexpr int kMaxDoublings = 64;

bool isFinitePoint(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// floor(x / width) as a 64-bit bucket number, saturated instead of overflowing.
int64_t bucketNumber(double x, double width)
{
    double b = std::floor(x / width);
    // Half the int64 range, so that the difference of two bucket numbers cannot overflow.
    const double limit = 4.0e18;
    // Callers pass a finite x and a width of at least 1, so b is never NaN, which clamp would let
    // through to the cast.
    return int64_t(std::clamp(b, -limit, limit));
}

} // namespace

DownsampledDataSet::DownsampledDataSet(const std::string& name) : raw(name), display(name) {}

void DownsampledDataSet::addPoint(double x, double y, int32_t flag)
{
    raw.addPoint(x, y, flag);
    display.addPoint(x, y, flag);
}

bool DownsampledDataSet::downsample()
{
    if (raw.points.size() < kReductionTrigger)
        return false;
    display = lttb(raw);
    return true;
}

double DownsampledDataSet::chooseBucketWidth() const
{
    // Bucket numbers come from the first and last usable samples.
    const std::vector<Point>& in = raw.points;
    auto first = std::find_if(in.begin(), in.end(), isFinitePoint);
    auto last = std::find_if(in.rbegin(), in.rend(), isFinitePoint);
    if (first == in.end())
        return 1.0;

    double width = 1.0;
    if (bucketNumber(last->x, width) - bucketNumber(first->x, width) + 1 <= kBucketLimit)
        return width;
    for (int i = 0; i < kMaxDoublings; ++i) {
        // Samples from 0 to 1000 need 1001 buckets at width 1 and 501 at width 2, but 251 at width
        // 4, which is chosen. Between doublings a growing series keeps its width and thus its
        // finished buckets.
        width *= 2.0;
        if (bucketNumber(last->x, width) - bucketNumber(first->x, width) < kBucketLimit)
            break;
    }
    return width;
}

void DownsampledDataSet::rebucket()
{
    if (raw.points.empty())
        return;

    double width = chooseBucketWidth();
    // Buckets of another width cannot be mixed with the new ones, so all of raw is processed
    // again.
    if (width != bucketWidth) {
        bucketWidth = width;
        completedBuckets = 0;
        nextRawIndex = 0;
    }

    // The last bucket of the previous pass may have been incomplete: it is computed again.
    const std::size_t keep = std::min<std::size_t>(completedBuckets > 0 ? completedBuckets - 1 : 0,
                                                   display.points.size());
    // Samples that addPoint appended to display since the last pass lie beyond keep and are
    // dropped here; they come back as part of their buckets.
    std::vector<Point> kept(display.points.begin(), display.points.begin() + std::ptrdiff_t(keep));

    const std::vector<Point>& in = raw.points;
    std::size_t k = std::size_t(nextRawIndex);
    while (k < in.size()) {
        if (!isFinitePoint(in[k])) {
            ++k;
            continue;
        }
        const std::size_t first = k;
        const int64_t bucket = bucketNumber(in[first].x, width);
        ++k;
        while (k < in.size() && (!isFinitePoint(in[k]) || bucketNumber(in[k].x, width) == bucket))
            ++k;
        kept.push_back(bucketAggregate(in, first, k, width));
        // Points at the start of the newest bucket, the one the next call drops and recomputes.
        // This must stay in step with completedBuckets, or samples would be lost or counted twice.
        nextRawIndex = first;
    }
    completedBuckets = kept.size();

    DataSet rebuilt(display.name);
    rebuilt.defaultValue = display.defaultValue;
    rebuilt.points.reserve(kept.size());
    for (const Point& p : kept)
        rebuilt.addPoint(p.x, p.y, p.flag);
    display = std::move(rebuilt);
}

} // namespace graph
