#include "core/monitor/activetransfers.h"

int countActiveLocalTransfers(const std::vector<std::shared_ptr<monitor::Transfer>>& transfers,
                              const std::string& localServerId)
{
    // An empty id would match every record whose side is not known yet.
    if (localServerId.empty())
        return 0;
    int count = 0;
    for (const auto& transfer : transfers) {
        if (transfer && uint32_t(transfer->status) >= 2 && transfer->involvesServer(localServerId))
            ++count;
    }
    return count;
}
