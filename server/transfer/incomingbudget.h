#pragma once

#include "server/transfer/recvtransfer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// How many ended incoming records a server keeps, charged to the user that received each (its
// links' included) and to the link it came through. Running ones are bounded by the data
// connections each user and link may hold, and never dropped.
struct IncomingBudget {
    // An ended record goes after this long in any case.
    uint64_t endedLifetimeMicros = uint64_t(24) * 3600 * 1000000;
    size_t endedPerUser = 64;
    size_t endedPerLink = 16;
    // What the records of one user (of one link), running ones included, may hold in memory;
    // the oldest ended ones make room.
    size_t bytesPerUser = 8u << 20;
    size_t bytesPerLink = 2u << 20;
};

// The ids of the records to drop: ended ones past their lifetime, then the oldest ended ones of
// each user and each link beyond its share.
std::vector<std::string> incomingToDrop(const std::map<std::string, std::shared_ptr<RecvTransfer>>& records,
                                        uint64_t nowMicros, const IncomingBudget& budget);
