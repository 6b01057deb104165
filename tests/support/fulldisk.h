#pragma once

#include <csignal>

#include <sys/resource.h>

namespace test_support {

// While it lives, every write that grows a file fails as on a full disk (the file size limit of
// the process is 0), for root too. Creating and removing files still works.
class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit mLimit{};
    void (*mHandler)(int) = SIG_DFL;
};

} // namespace test_support
