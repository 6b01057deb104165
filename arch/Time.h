#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Time-stamp selectors of timeStampText.
enum TimeStampFormat : int {
    TimeStampForFileName = 2, // "%Y-%m-%d_%H-%M-%S"
    TimeStampForHumans = 0,   // "%m-%d-%y %H:%M:%S" (any selector other than 2)
};

// Formats time (local time; null means now) by the selector above.
std::string timeStampText(int selector, const std::tm* time = nullptr);

// Start-up step, run once before other threads exist. The clocks need no preparation; the time
// zone does: while TZ is unset the C library reads the zone file again at every local-time
// conversion, so this names the system's zone file in TZ (same zone, read once). A TZ the user
// set is kept.
void initTimeBase();

// Microseconds from an arbitrary origin that never goes backwards.
int64_t monotonicMicroseconds();

// Microseconds since 1970-01-01 00:00 UTC.
int64_t wallClockMicroseconds();
