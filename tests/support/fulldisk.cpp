/*
 * Imitates a full disk through the file size limit, for this process or another.
 */
#include "support/fulldisk.h"

namespace test_support {

FullDisk::FullDisk()
{
    ::getrlimit(RLIMIT_FSIZE, &mLimit);
    // A write past the limit fails with EFBIG instead of ending the process.
    mHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = mLimit;
    // Only the soft limit drops; the unchanged hard limit lets the destructor raise it again.
    full.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &full);
}

FullDisk::~FullDisk()
{
    ::setrlimit(RLIMIT_FSIZE, &mLimit);
    std::signal(SIGXFSZ, mHandler);
}

FileSizeSignalIgnored::FileSizeSignalIgnored()
    : mHandler(std::signal(SIGXFSZ, SIG_IGN))
{
}

FileSizeSignalIgnored::~FileSizeSignalIgnored()
{
    std::signal(SIGXFSZ, mHandler);
}

// The target should ignore SIGXFSZ, or a write past room ends it.
bool fillDiskOf(pid_t pid, rlim_t room)
{
    rlimit limit{};
    if (::prlimit(pid, RLIMIT_FSIZE, nullptr, &limit) != 0)
        return false;
    limit.rlim_cur = room;
    return ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

} // namespace test_support
