#pragma once

#include <memory>

// Placeholder until the watch folders are built: one watch folder, shared between the page,
// the scheduler and the send side.
struct WatchFolderEntry {
};
using WatchFolderEntryPtr = std::shared_ptr<WatchFolderEntry>;
