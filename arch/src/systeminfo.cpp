/*
 * Builds a plain-text description of the Linux host, one "label: value" line at a time, from
 * sysconf and the kernel's memory report; the memory line is left out when its figure cannot be
 * read.
 */
#include "arch/SystemInfo.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// MemTotal from /proc/meminfo, in kB; -1 when it cannot be read.
long long totalMemoryKilobytes()
{
    FILE* meminfo = std::fopen("/proc/meminfo", "re");
    if (!meminfo)
        return -1;
    long long total = -1;
    char line[256];
    while (std::fgets(line, sizeof line, meminfo)) {
        // A line that does not match leaves total untouched, so it stays -1 when no line matches.
        if (std::sscanf(line, "MemTotal: %lld kB", &total) == 1)
            break;
    }
    std::fclose(meminfo);
    return total;
}

} // namespace

bool systemInfoText(std::string& out)
{
    out = "OS: Linux\n";
    out += "Logical Processors: " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + "\n";
    out += "Page Size: " + std::to_string(sysconf(_SC_PAGESIZE)) + "\n";
    const long long memory = totalMemoryKilobytes();
    if (memory >= 0)
        out += "Total Memory (kB): " + std::to_string(memory) + "\n";
    return true;
}
