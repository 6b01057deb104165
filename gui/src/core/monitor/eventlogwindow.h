#pragma once

#include "core/monitor/eventlog.h"

#include <cstdint>
#include <string>

namespace qv {
class JsonNode;
}

// One watched transfer of the event-log request: the span to fetch next, the log being built
// and the state of its decoding.
struct EventLogWindow {
    std::string transferId;
    uint64_t before = 0;
    uint64_t after = 0;
    monitor::EventLogRef eventLog = std::make_shared<monitor::EventLog>();
    uint64_t suspendTime = 0;
    uint64_t suspendedTotal = 0;
    double startTimeSec = 0;
    bool suspended = false;
    int32_t lastState = -1;
    std::string lastUrgency;
    bool failureLogged = false;

    // Decodes the event whose row was appended last to the log.
    void decodeEvent(const qv::JsonNode& event);
    void applyStateBand(double x, int32_t state);
    void recordUrgencyChange(double x, const std::string& urgency);

private:
    void decodeUpdate(const qv::JsonNode& event, double x);
};
