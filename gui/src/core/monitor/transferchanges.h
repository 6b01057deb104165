#pragma once

#include "core/monitor/recvtransfer.h"
#include "core/monitor/transfer.h"

#include <memory>
#include <string>
#include <vector>

namespace monitor {

// What one publication of the monitor changed in its lists: the records now published for ids
// that came or show other values, and the ids that went. Lists apply it in one pass instead of
// walking every transfer; a row whose new record shows the same keeps its record.
struct TransferChanges {
    std::vector<std::shared_ptr<Transfer>> updated;
    std::vector<std::string> removed;
    std::vector<std::shared_ptr<RecvTransfer>> recvUpdated;
    std::vector<std::string> recvRemoved;

    bool empty() const { return updated.empty() && removed.empty() && recvUpdated.empty() && recvRemoved.empty(); }
};

using TransferChangesRef = std::shared_ptr<const TransferChanges>;

} // namespace monitor
