/*
 * Formats local time as text, sets up the time zone and reads the monotonic and wall clocks in
 * microseconds.
 */
#include "arch/Time.h"

#include <cstdlib>

namespace {

int64_t clockMicroseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    // Widened before multiplying so that the product is computed in 64 bits; the division drops
    // what is left below a microsecond.
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

} // namespace

std::string timeStampText(int selector, const std::tm* time)
{
    std::tm local{};
    // A null time means now, in the local zone.
    if (!time) {
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &local);
        time = &local;
    }
    const char* format = selector == TimeStampForFileName ? "%Y-%m-%d_%H-%M-%S" : "%m-%d-%y %H:%M:%S";
    char text[64];
    const size_t length = std::strftime(text, sizeof text, format, time);
    return std::string(text, length);
}

void initTimeBase()
{
    if (!std::getenv("TZ"))
        ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

int64_t monotonicMicroseconds()
{
    return clockMicroseconds(CLOCK_MONOTONIC);
}

int64_t wallClockMicroseconds()
{
    return clockMicroseconds(CLOCK_REALTIME);
}
