#pragma once

#include <memory>

class AsyncAPIRequest;

// Waits on the GUI thread for a link request started once: the window keeps painting, user
// input waits, and after the time limit the request is told to stop and left to end on its own.
class LinkRequestWait {
public:
    // Long enough for a slow manifest of many files; a server that never answers still ends it.
    static constexpr int kDefaultLimitMs = 300000;

    // True when the request ended within the limit, false on a time-out.
    static bool finished(const std::shared_ptr<AsyncAPIRequest>& request, int limitMs);
};
