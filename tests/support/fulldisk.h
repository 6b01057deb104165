#pragma once

#include <csignal>

#include <sys/resource.h>
#include <sys/types.h>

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

// A process started while this lives ignores SIGXFSZ (an ignored signal stays ignored across
// exec), so that fillDiskOf() makes its writes fail instead of ending it.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored();
    ~FileSizeSignalIgnored();
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    void (*mHandler)(int) = SIG_DFL;
};

// Sets the file size limit of a running process: from then on every write of it that grows a
// file beyond room bytes fails as on a full disk. False when the limit could not be set.
bool fillDiskOf(pid_t pid, rlim_t room = 0);

} // namespace test_support
