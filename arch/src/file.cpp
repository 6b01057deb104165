/*
 * Keeps one POSIX descriptor together with its mode and status. Opening and borrowing close the
 * previous descriptor first. Detaching hands it to a stdio stream and returns the object to the
 * closed state.
 */
#include "arch/File.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

int statusOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return File::NotFound;
    case EEXIST:
        return File::AlreadyExists;
    case EACCES:
    case EPERM:
        return File::AccessDenied;
    default:
        return File::OtherError;
    }
}

} // namespace

File::~File()
{
    close();
}

void File::close()
{
    if (mHandle != -1) {
        // A borrowed descriptor stays open for its owner; only the reference to it is dropped
        // here.
        if (!mBorrowed)
            ::close(mHandle);
        mHandle = -1;
    }
    mBorrowed = false;
    mMode = Read;
    mStatus = Closed;
}

bool File::openForWriting(const boost::filesystem::path& path)
{
    close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd == -1) {
        mStatus = statusOfErrno(errno);
        return false;
    }
    mHandle = fd;
    mMode = Write;
    mStatus = Ok;
    return true;
}

void File::borrow(int fd, int mode)
{
    close();
    mHandle = fd;
    mBorrowed = true;
    mMode = mode;
    mStatus = Ok;
}

FILE* File::detachStream()
{
    if (mHandle == -1)
        return nullptr;
    const char* streamMode = mMode == Read ? "rb" : mMode == Write ? "wb" : "rb+";
    FILE* stream = ::fdopen(mHandle, streamMode);
    if (!stream)
        return nullptr;
    // Given up before close(), which would otherwise close the descriptor that the stream now
    // uses.
    mHandle = -1;
    close();
    return stream;
}
