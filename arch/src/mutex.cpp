#include "arch/Mutex.h"

#include "arch/Logger.h"

Mutex::~Mutex()
{
    // No other thread may use the object once it is being destroyed, but the last unlock may have
    // been made on another thread: the acquire pairs with that unlock's release.
    ZX_ASSERT(State::Unlocked == mState.load(std::memory_order_acquire));
}

void Mutex::lock()
{
    mLock.lock();
    mState.store(State::Locked, std::memory_order_relaxed);
}

bool Mutex::try_lock()
{
    if (!mLock.try_lock())
        return false;
    mState.store(State::Locked, std::memory_order_relaxed);
    return true;
}

void Mutex::unlock()
{
    mState.store(State::Unlocked, std::memory_order_release);
    mLock.unlock();
}
