#pragma once

#include <QMetaType>

#include <cstdint>
#include <memory>
#include <vector>

// Placeholder until the transfer monitor's records are built: the names that queued signals
// carry, so that the meta-type table is complete.
namespace monitor {

using MonitorId = uint64_t;

enum Status : int { Complete = 0, Error = 1, Canceled = 12, Unknown = 13 };

struct Transfer {
    Status status = Unknown;
};

struct RecvTransfer {
    Status status = Unknown;
};

struct EventLog {
};

struct ManifestItem {
};

using TransfersRef = std::shared_ptr<std::vector<std::shared_ptr<Transfer>>>;
using RecvTransfersRef = std::shared_ptr<std::vector<std::shared_ptr<RecvTransfer>>>;
using ManifestFilesRef = std::shared_ptr<std::vector<ManifestItem>>;
using EventLogRef = std::shared_ptr<EventLog>;

} // namespace monitor
