#pragma once

#include "core/values/graph/graphdataset.h"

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

    // From 541 raw samples on, makes display the Largest-Triangle-Three-Buckets reduction of
    // raw (480 points) and returns true; below that nothing changes and the result is false.
    // Linear in the raw size each time.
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
    double chooseBucketWidth() const;
};

} // namespace graph
