#pragma once

#include <atomic>
#include <cstddef>

// Bytes that messages still arriving may hold, shared by many connections: peers that stall
// midway through large messages cannot together take more memory than this.
class ReceiveBudget {
public:
    explicit ReceiveBudget(size_t limit) : mLimit(limit) {}
    ReceiveBudget(const ReceiveBudget&) = delete;
    ReceiveBudget& operator=(const ReceiveBudget&) = delete;

    // False, taking nothing, when the bytes do not fit.
    bool take(size_t bytes);
    void give(size_t bytes);
    size_t used() const { return mUsed; }

private:
    const size_t mLimit;
    std::atomic<size_t> mUsed {0};
};
