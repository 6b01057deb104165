#pragma once

#include <QDateTime>

#include <cstdint>

namespace monitor {

// Times, progress and rates derived from one report.
struct TransferMetrics {
    QDateTime start;
    QDateTime end;
    QDateTime snapshot;
    int64_t elapsedMs = 0;
    int64_t etaMs = 0; // -1 when unknown
    uint64_t remainingBytes = 0;
    double progress = 0;    // 0 to 1
    double averageRate = 0; // kbit/s
    double currentRate = 0; // kbit/s, outgoing rows only
    // Read by the details panes; no report carries them yet, so they stay unknown.
    double targetRate = -1;
    double retransmitPercent = -1;
};

// Whole seconds left for remainingBytes at rateKbps, in milliseconds; -1 below 1 kbit/s, 0 without
// a time to count from.
int64_t estimateRemainingMs(uint64_t remainingBytes, double rateKbps, bool haveBase);

// Milliseconds from one time value (µs since the epoch) to another; 0 when either is unset or
// the second is earlier. Plain arithmetic: the same as QDateTime::msecsTo of the two, without
// the local-time conversions.
int64_t elapsedBetween(uint64_t fromMicros, uint64_t toMicros);

} // namespace monitor
