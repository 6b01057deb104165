#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

// Bytes that messages still arriving may hold, shared by many connections: peers that stall
// midway through large messages cannot together take more memory than this. A budget may be a
// share of a larger one: its bytes are taken from both, so each share is bounded and so is the sum.
class ReceiveBudget {
public:
    explicit ReceiveBudget(size_t limit, std::shared_ptr<ReceiveBudget> parent = nullptr)
        : mLimit(limit), mParent(std::move(parent))
    {
    }
    ReceiveBudget(const ReceiveBudget&) = delete;
    ReceiveBudget& operator=(const ReceiveBudget&) = delete;

    // False, taking nothing, when the bytes do not fit here or in a budget this one is part of.
    bool take(size_t bytes);
    void give(size_t bytes);
    size_t used() const { return mUsed; }

private:
    bool takeOwn(size_t bytes);

    const size_t mLimit;
    const std::shared_ptr<ReceiveBudget> mParent;
    std::atomic<size_t> mUsed {0};
};
