#include "arch/Mutex.h"

#include "arch/Logger.h"

Mutex::~Mutex()
{
    // Read without the lock: no other thread may use the object once it is being destroyed.
    ZX_ASSERT(State::Unlocked == mState);
}

void Mutex::lock()
{
    mLock.lock();
    mState = State::Locked;
}

void Mutex::unlock()
{
    mState = State::Unlocked;
    mLock.unlock();
}
