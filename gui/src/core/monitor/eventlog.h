#pragma once

#include "core/values/graph/graphdownsampleddataset.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {
class JsonNode;
}

namespace monitor {

// What the client knows about the course of one transfer: its events with a detail text, the
// series of its graphs, the bands of special states and the changes of its urgency.
struct EventLog {
    struct Event {
        uint64_t timestamp = 0; // µs
        QString name;
        QString details;
    };
    struct StateBand {
        double start = 0;
        double end = 0; // 0 while open
        int32_t state = 0; // 0 suspended, 1 disconnected, 2 scheduler queue, 3 sharing
        bool open = true;
    };
    struct UrgencyChange {
        double time = 0;
        std::string from;
        std::string to;
    };

    std::vector<Event> events;
    graph::DownsampledDataSet bytesTransferred{"bytes transferred"};
    graph::DownsampledDataSet sendRate{"send rate"};
    graph::DownsampledDataSet throughput{"throughput"};
    graph::DownsampledDataSet pipeFill{"pipe fill percentage"};
    graph::DownsampledDataSet sourceLoad{"source load"};
    graph::DownsampledDataSet destinationLoad{"destination load"};
    graph::DownsampledDataSet packetLoss{"packet loss"};
    graph::DownsampledDataSet packetLossBuffer{"packet loss from the receiver's buffer"};
    graph::DownsampledDataSet senderHostLoad{"sender host load"};
    graph::DownsampledDataSet receiverRate{"receiver rate"};
    graph::DownsampledDataSet schedulerWait{"scheduler wait"};
    graph::DownsampledDataSet fileRead{"file read"};
    graph::DownsampledDataSet netSend{"net send"};
    graph::DownsampledDataSet rateCap{"rate cap"};
    QString rateCapSource;
    std::vector<StateBand> stateBands;
    std::vector<UrgencyChange> urgencyChanges;
    double snapshotElapsed = -1.0;
};

using EventLogRef = std::shared_ptr<EventLog>;

// The limitation code of a "limitedBy" text; 2 (full speed) for unknown, measuring and empty texts.
int32_t limitationCode(const std::string& limitedBy);

// The detail text of an event object: its scalar members as keyFormat ("<b>%1</b>=") and value,
// then its arrays and objects. Keys and text values are escaped for rich text.
void appendEventDetails(const qv::JsonNode& node, const QString& keyFormat, QString& out);
void appendEventDetailsSequence(const qv::JsonNode& node, const QString& keyFormat, QString& out);

} // namespace monitor
