// Child program for the crash logger tests: installs the crash logger as the application does,
// records its command line and some output lines, then crashes in the way asked for.
//   crashprobe <verify|segv|overflow|after-shutdown> <number of lines> [arguments to record...]
#include "arch/CrashLogRecords.h"
#include "arch/CrashLogger.h"
#include "arch/Logger.h"

#include <cstdlib>
#include <string>

namespace {

// Deep enough to exhaust any stack; the depth check only keeps the compiler from calling the
// recursion endless.
int recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == -1)
        return 0;
    return recurse(depth + 1) + frame[0];
}

// The fault itself, unchecked: a sanitizer build would otherwise stop at the null pointer before
// the crash logger sees the signal. The pointer is read at run time, so that no optimisation level
// drops the write as undefined.
__attribute__((no_sanitize("address", "undefined"))) void writeThroughNull()
{
    int* volatile target = nullptr;
    *static_cast<volatile int*>(target) = 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 99;
    crashLog_initialize("P");
    crashLog_recordCommandLine(argc, argv);
    crashLog_setBuildInfo("Build: probe");
    const int lines = std::atoi(argv[2]);
    for (int i = 1; i <= lines; ++i)
        appendTtyLine("line " + std::to_string(i) + "\n");

    const std::string mode = argv[1];
    if (mode == "verify") {
        ZX_VERIFY(lines < 0);
    } else if (mode == "segv") {
        writeThroughNull();
    } else if (mode == "overflow") {
        return recurse(0);
    } else if (mode == "after-shutdown") {
        crashLog_shutdown();
        std::abort();
    }
    return 98;
}
