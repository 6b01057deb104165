#include "support/fulldisk.h"

namespace test_support {

FullDisk::FullDisk()
{
    ::getrlimit(RLIMIT_FSIZE, &mLimit);
    // A write past the limit fails with EFBIG instead of ending the process.
    mHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = mLimit;
    full.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &full);
}

FullDisk::~FullDisk()
{
    ::setrlimit(RLIMIT_FSIZE, &mLimit);
    std::signal(SIGXFSZ, mHandler);
}

} // namespace test_support
