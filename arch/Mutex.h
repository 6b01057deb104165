#pragma once

#include <atomic>
#include <mutex>

// Exclusive, non-recursive lock that remembers whether it is held, so that destroying a held
// lock is reported instead of going unnoticed.
class Mutex {
public:
    enum class State : int { Unlocked = 0, Locked = 1 };

    Mutex() = default;
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Blocks until the lock is free. A thread must not lock a Mutex it already holds.
    void lock();
    // Takes the lock only when it is free at once; true when taken.
    bool try_lock();
    // Only the holder may unlock.
    void unlock();

private:
    std::mutex mLock;
    // Atomic so that the destructor may read it without the lock: the last unlock publishes it
    // (release) and the destructor reads it (acquire), whichever thread made the last unlock.
    std::atomic<State> mState = State::Unlocked;
};

// Holds a Mutex for the lifetime of the guard, also when an exception passes.
class MutexGuard {
public:
    explicit MutexGuard(Mutex& mutex) : mMutex(mutex) { mMutex.lock(); }
    ~MutexGuard() { mMutex.unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex& mMutex;
};
