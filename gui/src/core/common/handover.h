#pragma once

#include <atomic>

// Orders what one thread did before publish() before what another does after receive(), for data
// that crosses threads through Qt: a queued signal, a queued call, a thread's end. Qt orders
// those itself, but inside its own libraries, where a thread sanitizer does not see it; this pair
// is ours, so the sanitizer sees the hand-over, and a read that is not handed over stays reported.
// publish() right before the hand-over (the emit, the return from run()), receive() where the
// other side starts to use what it was given.
class HandOver {
public:
    void publish() { mCount.fetch_add(1, std::memory_order_release); }
    void receive() const { (void)mCount.load(std::memory_order_acquire); }

private:
    std::atomic<unsigned> mCount{0};
};
