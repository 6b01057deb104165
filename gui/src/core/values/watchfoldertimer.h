#pragma once

#include <memory>

class QTimer;

// Ends a timer that may be released on another thread than its own. On its own thread it is
// deleted at once; from elsewhere it is disconnected (so a last tick calls nothing) and left to
// its own thread with deleteLater, as a timer may only be stopped on the thread it lives in.
struct WatchFolderTimerDeleter {
    void operator()(QTimer* timer) const;
};

using WatchFolderTimerPtr = std::unique_ptr<QTimer, WatchFolderTimerDeleter>;
