/*
 * Registers benchmark passes round by round, turning the order around in every second round, and
 * offers a median for summarising figures.
 */
#include "bench/benchrounds.h"

#include <algorithm>
#include <cstdlib>

namespace benchrounds {

int rounds()
{
    const char* text = std::getenv("VELMORANT_BENCH_ROUNDS");
    // atoi gives 0 for text that is not a number, which the clamp raises to 1.
    const int count = text ? std::atoi(text) : 2;
    return std::clamp(count, 1, 100);
}

void registerRounds(const std::vector<Pass>& passes, Timing timing)
{
    const int count = rounds();
    for (int round = 0; round < count; ++round) {
        std::vector<Pass> order = passes;
        // round counts from 0, so the reversed ones are those named /round:2, /round:4 and so on:
        // A and B run as A, B, B, A.
        if (round % 2 == 1)
            std::reverse(order.begin(), order.end());
        for (const Pass& pass : order) {
            const std::string name = pass.name + "/round:" + std::to_string(round + 1);
            auto* registered = benchmark::RegisterBenchmark(name.c_str(), pass.run)
                                   ->Iterations(1)
                                   ->Unit(benchmark::kMillisecond);
            if (timing == Timing::Manual)
                registered->UseManualTime();
            else
                registered->UseRealTime();
        }
    }
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count takes the mean of the middle two: 1, 2, 3, 10 gives 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace benchrounds
