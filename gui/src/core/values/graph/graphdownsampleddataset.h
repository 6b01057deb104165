#pragma once

#include "core/values/graph/graphdataset.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace graph {

// A series that keeps every sample in raw and a bounded copy for drawing in display.
// An owner reduces display with one method only: downsample (Largest-Triangle-Three-Buckets)
// or rebucket (time-bucket means).
class DownsampledDataSet {
public:
    explicit DownsampledDataSet(const std::string& name = "unnamed");

    // Adds the sample to raw and to display alike.
    void addPoint(double x, double y, int32_t flag = -1);

    // From 541 raw samples on, makes display a Largest-Triangle-Three-Buckets reduction of raw
    // and returns true: 480 points each time raw has doubled, and in between the samples added
    // since are folded in buckets of that reduction's width (at most 239 more points, plus the
    // unfinished bucket). Below 541 samples nothing changes and the result is false.
    bool downsample();

    // Replaces display by time-bucket means of raw, at most 480 buckets wide, reusing the
    // buckets finished by the previous call.
    void rebucket();

    DataSet raw;
    DataSet display;

    // Time-bucket state of the last rebucket.
    double bucketWidth = 0.0;
    uint64_t completedBuckets = 0;
    uint64_t nextRawIndex = 0;

private:
    void foldTail();
    double chooseBucketWidth() const;

    // The full reduction is redone when raw has doubled since the last one; in between, new
    // samples are folded in buckets of that reduction's width so that adding stays linear.
    std::size_t mReducedRawCount = 0;
    std::size_t mFoldWidth = 1;
    std::size_t mFirstUnfoldedRaw = 0;
};

} // namespace graph
