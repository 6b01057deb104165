#include "core/monitor/eventlogwindow.h"

#include "arch/JsonNode.h"

#include <algorithm>

namespace {

constexpr uint64_t kUnset = UINT64_MAX;

bool readNumber(const qv::JsonNode& event, const char* key, double& value)
{
    const qv::JsonNode* member = event.childByKey(key);
    if (!member || member->kind() != qv::JsonNode::Scalar)
        return false;
    const auto tag = member->scalarTag();
    if (tag != qv::JsonNode::Double && tag != qv::JsonNode::Integer && tag != qv::JsonNode::UnsignedInteger)
        return false;
    member->store(value);
    return true;
}

double numberOr(const qv::JsonNode& event, const char* key, double fallback)
{
    double value = fallback;
    return readNumber(event, key, value) ? value : fallback;
}

} // namespace

void EventLogWindow::decodeEvent(const qv::JsonNode& event)
{
    monitor::EventLog& log = *eventLog;
    const monitor::EventLog::Event& row = log.events.back();
    if (startTimeSec <= 0 && row.name == QLatin1String("transferUpdated")) {
        uint64_t startTime = kUnset;
        event.getOr("startTime", startTime, kUnset, kUnset);
        if (startTime != 0 && startTime != kUnset)
            startTimeSec = double(startTime) / 1e6;
    }
    const double x = double(row.timestamp) / 1e6 - startTimeSec;
    if (row.name == QLatin1String("transferUpdated")) {
        if (startTimeSec > 0)
            decodeUpdate(event, x);
    } else if (row.name == QLatin1String("transferResumed")) {
        if (suspendTime != 0) {
            uint64_t resumeTime = 0;
            event.get("resumeTime", resumeTime);
            suspendedTotal += uint64_t(std::max<int64_t>(0, int64_t(resumeTime) - int64_t(suspendTime)));
            suspendTime = 0;
        }
        suspended = false;
        if (startTimeSec > 0)
            applyStateBand(x, -1);
    } else if (row.name == QLatin1String("transferSuspended")) {
        event.get("suspendTime", suspendTime);
        suspended = true;
        if (startTimeSec > 0)
            applyStateBand(x, 0);
    }
}

void EventLogWindow::decodeUpdate(const qv::JsonNode& event, double x)
{
    monitor::EventLog& log = *eventLog;
    for (graph::DownsampledDataSet* series : {&log.bytesTransferred, &log.sendRate, &log.pipeFill, &log.sourceLoad,
                                              &log.destinationLoad, &log.packetLoss, &log.fileRead, &log.netSend,
                                              &log.rateCap})
        series->downsample();
    uint64_t bytesAcked = 0;
    event.get("bytesAcked", bytesAcked);
    log.bytesTransferred.addPoint(x, double(bytesAcked));

    const std::pair<const char*, graph::DownsampledDataSet*> plain[] = {
        {"pipeFillPct", &log.pipeFill},       {"sourceLoadPct", &log.sourceLoad},
        {"destinationLoadPct", &log.destinationLoad}, {"packetLossPct", &log.packetLoss},
        {"packetLossBufferPct", &log.packetLossBuffer}, {"senderHostLoadPct", &log.senderHostLoad},
        {"schedWaitPct", &log.schedulerWait},
    };
    double value = 0;
    for (const auto& [key, series] : plain) {
        if (readNumber(event, key, value))
            series->addPoint(x, value);
    }
    if (readNumber(event, "receiverRateBps", value))
        log.receiverRate.addPoint(x, value * 8);

    std::string capSource;
    const bool hasCapSource = event.get("rateCapSource", capSource);
    if (!(hasCapSource && capSource == "receiver transfer allocation") && readNumber(event, "effectiveRateCapBps", value)) {
        log.rateCap.addPoint(x, value * 8);
        if (hasCapSource && !capSource.empty())
            log.rateCapSource = QString::fromStdString(capSource);
    }

    std::string limitedBy;
    event.get("limitedBy", limitedBy);
    const int32_t code = monitor::limitationCode(limitedBy);
    const bool ended = event.childByKey("endTime") != nullptr;
    bool sharing = false;
    event.getOr("sharing", sharing, false, false);
    int32_t state = -1;
    if (!ended) {
        if (suspended)
            state = 0;
        else if (code == 6)
            state = 1;
        else if (code == 5)
            state = 2;
        else if (sharing)
            state = 3;
    }
    applyStateBand(x, state);

    std::string urgency;
    if (event.get("urgency", urgency) && !urgency.empty())
        recordUrgencyChange(x, urgency);

    if (ended) {
        uint64_t endTime = 0;
        uint64_t startTime = 0;
        event.get("endTime", endTime);
        event.get("startTime", startTime);
        const double active = (double(endTime) - double(suspendedTotal) - double(startTime)) / 1e6;
        log.throughput.addPoint(x, active > 0 ? double(bytesAcked) * 8 / active : 0.0, -1);
        log.sendRate.addPoint(x, 0);
        return;
    }
    log.throughput.addPoint(x, numberOr(event, "transferThroughputRate", 0) * 8, code);
    log.throughput.rebucket();
    log.sendRate.addPoint(x, numberOr(event, "transferSendRate", 0) * 8);
    if (readNumber(event, "transferFileReadRate", value))
        log.fileRead.addPoint(x, value * 8);
    if (readNumber(event, "transferNetSendRate", value))
        log.netSend.addPoint(x, value * 8);
}

void EventLogWindow::applyStateBand(double x, int32_t state)
{
    if (state == lastState)
        return;
    lastState = state;
    auto& bands = eventLog->stateBands;
    if (!bands.empty() && bands.back().open) {
        bands.back().end = x;
        bands.back().open = false;
        if (x - bands.back().start < 3)
            bands.pop_back();
    }
    if (state < 0)
        return;
    if (!bands.empty() && bands.back().state == state && x - bands.back().end < 15) {
        bands.back().open = true;
        return;
    }
    bands.push_back({x, 0, state, true});
}

void EventLogWindow::recordUrgencyChange(double x, const std::string& urgency)
{
    if (lastUrgency.empty()) {
        lastUrgency = urgency;
        return;
    }
    if (urgency == lastUrgency)
        return;
    auto& changes = eventLog->urgencyChanges;
    if (!changes.empty() && x - changes.back().time < 5) {
        if (urgency == changes.back().from)
            changes.pop_back();
        else
            changes.back().to = urgency;
    } else {
        changes.push_back({x, lastUrgency, urgency});
    }
    lastUrgency = urgency;
}
