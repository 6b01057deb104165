#pragma once

// Keeps the machine from sleeping and the screen from blanking through logind's inhibitor lock
// on the system bus. Where no system bus answers (or Qt was built without D-Bus) it does
// nothing and reports false.
class SleepInhibitor {
public:
    SleepInhibitor() = default;
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // True when logind granted the lock.
    bool acquire();
    void release();
    bool held() const { return mLockFd >= 0; }

private:
    int mLockFd = -1; // logind holds the lock while this descriptor is open
};
