#pragma once

#include <Qt>

// Data roles of the transfer lists and their proxies.
namespace TransferListRole {
constexpr int Sort = Qt::UserRole + 1;       // raw value the proxies sort by
constexpr int Status = Qt::UserRole + 2;     // effective status code (status and progress cells)
constexpr int TransferId = Qt::UserRole + 3; // the transfer id, every column
constexpr int Incoming = Qt::UserRole + 10;  // combined list: 1 for an incoming row
} // namespace TransferListRole
