#pragma once

// Placeholder until the watch folders are built: the changeable settings of a watch folder.
struct WatchFolderMutableProperties {
};
