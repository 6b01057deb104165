#pragma once

#include <string>

// The machine's state printed with every benchmark's figures: timings on a shared or busy
// machine say little without its load and CPU count.
namespace benchmachine {

// "8 CPUs online, 8 usable, load average 0.52 0.58 0.59" (over 1, 5 and 15 minutes).
std::string describe();

// Adds the CPU count and load to the run's context (console header, JSON output) and prints them
// on standard output with the figures. Call after benchmark::Initialize, before the run.
void reportBefore();

// Prints the load on standard output again once the run is over.
void reportAfter();

// The whole of a plain benchmark program's main: initialise, report, run, report.
int runAll(int argc, char** argv);

} // namespace benchmachine
