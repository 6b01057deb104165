#pragma once

#include <memory>

// Placeholder until the transfer monitor's event log is built: the name its queued signals
// carry, registered with the other meta-types.
namespace monitor {
struct EventLog {
};
using EventLogRef = std::shared_ptr<EventLog>;
} // namespace monitor
