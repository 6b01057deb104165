/*
 * Appends lines to a size-limited file under one mutex. write() compares the tracked size with the
 * limit and has roll() rename the full file and open a new one before the line goes out. Lines are
 * dropped while no file is open.
 */
#include "server/rollinglog.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FILE* openAppending(const std::string& path, uint64_t* size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    // Counting starts from what the file already holds, so the limit also covers lines from
    // earlier runs.
    struct stat info {};
    *size = ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    FILE* file = ::fdopen(fd, "a");
    if (!file)
        ::close(fd);
    return file;
}

} // namespace

RollingLog::~RollingLog()
{
    close();
}

bool RollingLog::open(const std::string& path, uint64_t limit)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPath = path;
    mLimit = limit;
    mFile = openAppending(path, &mSize);
    return mFile != nullptr;
}

void RollingLog::close()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mFile)
        std::fclose(mFile);
    mFile = nullptr;
}

void RollingLog::write(const char* line)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mFile)
        return;
    const size_t length = std::strlen(line);
    // With limit 100 and size 90, a 20-byte line rolls first. An empty file takes even a line
    // longer than the limit, as rolling would gain nothing.
    if (mSize > 0 && mSize + length > mLimit)
        roll();
    // roll() leaves mFile null when the new file cannot be opened.
    if (!mFile)
        return;
    std::fwrite(line, 1, length, mFile);
    std::fflush(mFile);
    mSize += length;
}

void RollingLog::sink(void* user, int, const char* line)
{
    static_cast<RollingLog*>(user)->write(line);
}

// Needs mMutex held and mFile open.
void RollingLog::roll()
{
    std::fclose(mFile);
    const bool moved = ::rename(mPath.c_str(), (mPath + ".1").c_str()) == 0;
    mFile = openAppending(mPath, &mSize);
    // A file that cannot be moved aside is written on rather than reopened for every line.
    if (!moved)
        mSize = 0;
}
