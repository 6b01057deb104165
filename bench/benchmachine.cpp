/*
 * Samples the CPU counts and the load average through libc and puts them before and after a Google
 * Benchmark run.
 */
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <unistd.h>

namespace benchmachine {

namespace {

std::string cpuText()
{
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t usable;
    CPU_ZERO(&usable);
    // The affinity mask can allow fewer CPUs than are online, for example under taskset. A failed
    // call gives -1, which is shown as "?".
    const int usableCount = ::sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : -1;
    return std::to_string(online) + " CPUs online, " +
           (usableCount > 0 ? std::to_string(usableCount) : std::string("?")) + " usable";
}

std::string loadText()
{
    double load[3] = {};
    if (::getloadavg(load, 3) != 3)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

} // namespace

std::string describe()
{
    return cpuText() + ", load average " + loadText();
}

void reportBefore()
{
    benchmark::AddCustomContext("cpus", cpuText());
    benchmark::AddCustomContext("load_average_before", loadText());
    std::printf("machine before the run: %s\n", describe().c_str());
    // When standard output is a pipe or a file it is fully buffered, so without this the line
    // could come out after later output.
    std::fflush(stdout);
}

void reportAfter()
{
    std::fflush(stdout);
    std::printf("machine after the run: %s\n", describe().c_str());
    std::fflush(stdout);
}

int runAll(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv, so whatever is left besides the
    // program name is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    reportAfter();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchmachine
