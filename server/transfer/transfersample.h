#pragma once

#include <cstdint>

// One reading of a sending transfer's counters, taken about once a second.
struct TransferSample {
    uint64_t time = 0; // microseconds
    uint64_t sent = 0;
    uint64_t acked = 0;
    uint64_t read = 0;
    uint64_t readMicros = 0;
    uint64_t ackWaitMicros = 0;
    uint64_t capWaitMicros = 0;
};

// Rates (bytes per second) and loads (percent of the span) between two readings.
struct SampleRates {
    double send = 0;
    double ack = 0;
    double read = 0;
    double readLoad = 0;
    double ackLoad = 0;
    double capLoad = 0;
};

// What a counter moved per second between two readings. A counter may fall (a write failure
// lowers the acknowledged bytes to what reached the disk): a fall, like no time passing, is
// no progress, so a rate of 0.
double counterRate(uint64_t before, uint64_t after, uint64_t spanMicros);

SampleRates ratesBetween(const TransferSample& previous, const TransferSample& current);
