// The rates a sending transfer reports once a second, from readings of its counters.
#include "server/transfer/transfersample.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TransferSample reading(uint64_t second, uint64_t acked, uint64_t readMicros = 0)
{
    TransferSample sample;
    sample.time = second * 1000000;
    sample.sent = acked;
    sample.acked = acked;
    sample.read = acked;
    sample.readMicros = readMicros;
    return sample;
}

// A write failure lowers the acknowledged count to what reached the disk: the series shows no
// progress for that second, never a wrapped-around spike, and goes on from the lowered count.
TEST(TransferSamples, AFallingCounterIsZeroRateInTheSeries)
{
    const std::vector<TransferSample> readings = {
        reading(0, 0, 0), reading(1, 4000000, 200000), reading(2, 9000000, 700000),
        reading(3, 6000000, 100000), reading(4, 8000000, 600000), reading(4, 9000000, 600000)};
    const std::vector<double> expectedAck = {4000000, 5000000, 0, 2000000, 0};
    const std::vector<double> expectedReadLoad = {20, 50, 0, 50, 0};
    for (size_t i = 1; i < readings.size(); ++i) {
        const SampleRates rates = ratesBetween(readings[i - 1], readings[i]);
        EXPECT_DOUBLE_EQ(rates.ack, expectedAck[i - 1]) << "second " << i;
        EXPECT_DOUBLE_EQ(rates.send, expectedAck[i - 1]) << "second " << i;
        EXPECT_DOUBLE_EQ(rates.read, expectedAck[i - 1]) << "second " << i;
        EXPECT_DOUBLE_EQ(rates.readLoad, expectedReadLoad[i - 1]) << "second " << i;
    }
    EXPECT_DOUBLE_EQ(counterRate(1000, 500, 1000000), 0.0);
    EXPECT_DOUBLE_EQ(counterRate(500, 1000, 500000), 1000.0);
    EXPECT_DOUBLE_EQ(counterRate(500, 1000, 0), 0.0);
}

} // namespace
