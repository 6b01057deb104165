#pragma once

#include "core/monitor/transfer.h"

#include <string>

// The transfers that are not complete and not failed (status 2 or more) and that the embedded
// server sends or receives, each counted once. The server is named by its id as transfer records
// name their servers; without a known id nothing counts.
int countActiveLocalTransfers(const std::vector<std::shared_ptr<monitor::Transfer>>& transfers,
                              const std::string& localServerId);
