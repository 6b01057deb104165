#pragma once

#include <functional>

namespace graph {

// Runs job(0) to job(count - 1): job(0) on the calling thread, the others on threads of their
// own, and returns when all have finished. The jobs must not touch each other's data.
void runInParallel(int count, const std::function<void(int)>& job);

} // namespace graph
