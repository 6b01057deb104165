#pragma once

#include <memory>
#include <vector>

// Placeholder until shared links are built: one link as a server lists it.
struct SharedLinkInfo {
};
using SharedLinksRef = std::shared_ptr<std::vector<std::shared_ptr<SharedLinkInfo>>>;
