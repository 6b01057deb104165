#pragma once

#include <QString>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Placeholder until server discovery is built: what one sweep found, by server uid.
struct DiscoveredServer {
    QString address;
};
using ServerMapRef = std::shared_ptr<std::unordered_map<std::string, std::vector<DiscoveredServer>>>;
