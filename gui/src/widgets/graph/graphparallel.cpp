/*
 * Runs job for 0 to count - 1, job 0 on the calling thread, and returns once every call has ended.
 */
#include "widgets/graph/graphparallel.h"

#include <thread>
#include <vector>

namespace graph {

void runInParallel(int count, const std::function<void(int)>& job)
{
    std::vector<std::thread> threads;
    threads.reserve(count > 1 ? std::size_t(count - 1) : 0);
    for (int k = 1; k < count; ++k)
        threads.emplace_back(job, k);
    if (count > 0)
        job(0);
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace graph
