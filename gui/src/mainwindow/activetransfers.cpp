#include "mainwindow/activetransfers.h"

int countActiveLocalTransfers(const std::vector<std::shared_ptr<monitor::Transfer>>& transfers,
                              const std::string& localServerUid)
{
    // An empty uid would match every record whose side is not known yet.
    if (localServerUid.empty())
        return 0;
    int count = 0;
    for (const auto& transfer : transfers) {
        if (transfer && uint32_t(transfer->status) >= 2 && transfer->involvesServer(localServerUid))
            ++count;
    }
    return count;
}
