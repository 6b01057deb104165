#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

// Passes that compare side by side: each runs once per round, in alternating order, so that no
// pass always runs first or last on a machine whose load drifts.
namespace benchrounds {

struct Pass {
    std::string name;
    std::function<void(benchmark::State&)> run;
};

enum class Timing { Real, Manual };

// VELMORANT_BENCH_ROUNDS, 2 by default, between 1 and 100.
int rounds();

// Registers every pass once per round as "<name>/round:<n>"; odd rounds run in reverse order.
void registerRounds(const std::vector<Pass>& passes, Timing timing);

double median(std::vector<double> values);

} // namespace benchrounds
