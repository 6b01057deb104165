/*
 * Reduces samples in two ways: by selecting existing ones that preserve the shape of the line, or
 * by merging a range into one averaged point. The selection goes bucket by bucket, each choice
 * serving as the anchor for the next, so the buckets must be handled in order. The merge skips
 * non-finite samples and weights the others by how long they last.
 */
#include "core/values/graph/graphreduction.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace graph {

namespace {

// Keeps the sum of weights above zero when samples share the same x, so the mean never divides by
// zero.
constexpr double kSmallestWeight = 1e-6;

bool isFinitePoint(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Weight of sample k in its bucket: the gap to its successor, clamped to the bucket width.
double sampleWeight(const std::vector<Point>& points, std::size_t k, double bucketWidth)
{
    double gap;
    if (k + 1 < points.size())
        gap = points[k + 1].x - points[k].x;
    else if (k > 0)
        gap = points[k].x - points[k - 1].x;
    else
        gap = bucketWidth;
    double weight = std::min(std::max(gap, 0.0), bucketWidth);
    // Also catches a NaN gap next to a skipped sample.
    return weight > 0.0 ? weight : kSmallestWeight;
}

} // namespace

std::size_t largestTriangle(const std::vector<Point>& points, std::size_t first, std::size_t end,
                            const Point& anchor, double avgX, double avgY)
{
    std::size_t chosen = first;
    // Any real area beats -1, even 0 for points on a straight line. If no area compares greater,
    // first is returned.
    double largest = -1.0;
    for (std::size_t k = first; k < end; ++k) {
        const Point& p = points[k];
        double area = std::fabs((p.y - anchor.y) * (anchor.x - avgX) - (anchor.x - p.x) * (avgY - anchor.y)) * 0.5;
        if (area > largest) {
            largest = area;
            chosen = k;
        }
    }
    return chosen;
}

DataSet lttb(const DataSet& set)
{
    const std::vector<Point>& in = set.points;
    const std::size_t n = in.size();
    if (n <= kLttbTarget)
        return set;

    DataSet out(set.name);
    out.points.reserve(kLttbTarget);
    out.addPoint(in.front().x, in.front().y, in.front().flag);

    const std::size_t buckets = kLttbTarget - 2;
    // n is above 480 here, so this is greater than 1 and no bucket is empty. With n = 1000 it is
    // about 2.09: bucket 1 holds samples 1 and 2, bucket 2 holds 3 and 4. The first and last
    // samples belong to no bucket.
    const double every = double(n - 2) / double(buckets);
    std::size_t a = 0;
    for (std::size_t i = 1; i <= buckets; ++i) {
        std::size_t nextFirst = std::size_t(std::floor(double(i) * every)) + 1;
        // For the last bucket the following range is just the final sample; the limit n keeps it
        // inside the input.
        std::size_t nextEnd = std::min(std::size_t(std::floor(double(i + 1) * every)) + 1, n);
        double avgX = 0.0;
        double avgY = 0.0;
        for (std::size_t k = nextFirst; k < nextEnd; ++k) {
            avgX += in[k].x;
            avgY += in[k].y;
        }
        avgX /= double(nextEnd - nextFirst);
        avgY /= double(nextEnd - nextFirst);

        std::size_t currentFirst = std::size_t(std::floor(double(i - 1) * every)) + 1;
        a = largestTriangle(in, currentFirst, nextFirst, in[a], avgX, avgY);
        out.addPoint(in[a].x, in[a].y, in[a].flag);
    }
    out.addPoint(in.back().x, in.back().y, in.back().flag);
    return out;
}

Point bucketAggregate(const std::vector<Point>& points, std::size_t first, std::size_t end,
                      double bucketWidth)
{
    double sumX = 0.0;
    double sumWeightedY = 0.0;
    double sumWeight = 0.0;
    std::size_t count = 0;
    std::vector<std::pair<int32_t, double>> flagWeights; // in order of first appearance

    for (std::size_t k = first; k < end; ++k) {
        const Point& p = points[k];
        if (!isFinitePoint(p))
            continue;
        // Passes the whole series rather than the range, because the last sample's successor lies
        // in the next bucket.
        double weight = sampleWeight(points, k, bucketWidth);
        sumX += p.x;
        sumWeightedY += weight * p.y;
        sumWeight += weight;
        ++count;
        auto it = std::find_if(flagWeights.begin(), flagWeights.end(),
                               [&](const auto& fw) { return fw.first == p.flag; });
        if (it == flagWeights.end())
            flagWeights.emplace_back(p.flag, weight);
        else
            it->second += weight;
    }
    if (count == 0)
        return {};

    // With gaps of 1 and 3 and a bucket width of 4, y values 10 and 20 give (10 + 60) / 4 = 17.5.
    // The mean of x ignores the weights.
    Point result{sumX / double(count), sumWeightedY / sumWeight, -1};
    double heaviest = -1.0;
    for (const auto& [flag, weight] : flagWeights) {
        if (weight >= heaviest) { // the later-seen flag wins a tie
            heaviest = weight;
            result.flag = flag;
        }
    }
    return result;
}

} // namespace graph
