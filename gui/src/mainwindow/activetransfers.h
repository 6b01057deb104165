#pragma once

#include "monitor/transfer.h"

#include <string>

// The transfers that are not complete and not failed (status 2 or more) and that the embedded
// server sends or receives, each counted once. Without a known server uid nothing counts.
int countActiveLocalTransfers(const std::vector<std::shared_ptr<monitor::Transfer>>& transfers,
                              const std::string& localServerUid);
