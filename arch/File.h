#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdio>

// Holder of one file descriptor that can be opened for writing and turned into a C stream.
class File {
public:
    enum Mode : int { Read = 1, Write = 2, ReadWrite = 3 };
    enum Status : int { Ok = 0, NotFound = 1, AlreadyExists = 2, AccessDenied = 3, OtherError = 5, Closed = 6 };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes the descriptor (unless borrowed) and resets the holder to the closed state.
    void close();

    // Opens an existing file without emptying it, or creates it private to the user (0600).
    // The position is at the start; the descriptor is close-on-exec.
    bool openForWriting(const boost::filesystem::path& path);

    // Holds a descriptor that somebody else owns; close() will leave it open.
    void borrow(int fd, int mode);

    // Hands the descriptor to a new C stream ("rb", "wb" or "rb+" by mode; "wb" does not empty
    // the file) and leaves the holder closed. Null for a closed holder or when fdopen fails.
    FILE* detachStream();

    int handle() const { return mHandle; }
    bool borrowed() const { return mBorrowed; }
    int mode() const { return mMode; }
    int status() const { return mStatus; }

private:
    int mHandle = -1;
    bool mBorrowed = false;
    int mMode = Read;
    int mStatus = Closed;
};
