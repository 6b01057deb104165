#pragma once

// An open file descriptor that is closed with its last holder. Resolved sandbox paths carry the
// folder they were resolved in this way, so copies of a result share one descriptor.
class HeldDescriptor {
public:
    explicit HeldDescriptor(int fd) : mFd(fd) {}
    ~HeldDescriptor();
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;

    int fd() const { return mFd; }

private:
    const int mFd;
};
