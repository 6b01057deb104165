#pragma once

#include <functional>

// Waits until condition holds, at most limitMs; false when the time ran out first. With an
// application object the event loop keeps running meanwhile (queued signals, deferred deletes).
bool waitFor(const std::function<bool()>& condition, int limitMs = 60000);
