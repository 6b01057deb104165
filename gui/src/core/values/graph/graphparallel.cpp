#include "core/values/graph/graphparallel.h"

#include <thread>
#include <vector>

namespace graph {

namespace {

// Joins the started threads however the caller's own job ends.
struct Joiner {
    std::vector<std::thread> threads;
    ~Joiner()
    {
        for (std::thread& thread : threads)
            thread.join();
    }
};

} // namespace

void runInParallel(int count, const std::function<void(int)>& job)
{
    Joiner joiner;
    joiner.threads.reserve(count > 1 ? std::size_t(count - 1) : 0);
    for (int k = 1; k < count; ++k)
        joiner.threads.emplace_back(job, k);
    if (count > 0)
        job(0);
}

} // namespace graph
