#pragma once

namespace zx::velmorant {

// A transfer rate in kbit/s. A negative rate (-1) means automatic: no fixed limit.
struct SendRate {
    SendRate() = default;
    explicit SendRate(double kbitPerSecond)
        : value(kbitPerSecond)
    {
    }

    double value = 0;
};

// By value; a NaN rate is equal to nothing.
inline bool operator<(SendRate a, SendRate b)
{
    return a.value < b.value;
}

inline bool operator==(SendRate a, SendRate b)
{
    return a.value == b.value;
}

} // namespace zx::velmorant
