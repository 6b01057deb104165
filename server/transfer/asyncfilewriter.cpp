/*
 * Hands file pieces from a receiving thread to a writer thread through a queue, with mOut limiting
 * how many buffers are in use. A buffer from takeBuffer() must come back through write() or
 * giveBack(), or later takers wait for ever. One condition variable serves the takers, finish()
 * and the writer, hence notify_all throughout.
 */
#include "server/transfer/asyncfilewriter.h"

#include <cerrno>
#include <unistd.h>

// mThread is the last member declared, so everything run() uses exists before the thread starts.
AsyncFileWriter::AsyncFileWriter() : mThread(&AsyncFileWriter::run, this) {}

AsyncFileWriter::~AsyncFileWriter()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Pieces still queued are written before the thread ends, because run() returns only on an
        // empty queue.
        mStopping = true;
    }
    mChanged.notify_all();
    mThread.join();
}

std::vector<char> AsyncFileWriter::takeBuffer(size_t size)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return mOut < kBuffers; });
    ++mOut;
    std::vector<char> buffer;
    if (!mFree.empty()) {
        buffer = std::move(mFree.back());
        mFree.pop_back();
    }
    lock.unlock();
    // Recycled buffers only grow and may exceed size, which is why write() takes a separate
    // length.
    if (buffer.size() < size)
        buffer.resize(size);
    return buffer;
}

void AsyncFileWriter::giveBack(std::vector<char> buffer)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        --mOut;
        mFree.push_back(std::move(buffer));
    }
    mChanged.notify_all();
}

void AsyncFileWriter::write(int fd, std::vector<char> buffer, size_t length)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQueue.push_back({fd, std::move(buffer), length});
    }
    mChanged.notify_all();
}

int AsyncFileWriter::finish()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return mQueue.empty() && !mWriting; });
    const int error = mError;
    // Cleared so that the next file starts without the previous one's error.
    mError = 0;
    return error;
}

void AsyncFileWriter::run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mChanged.wait(lock, [this] { return mStopping || !mQueue.empty(); });
        if (mQueue.empty())
            return; // stopping with nothing left
        Piece piece = std::move(mQueue.front());
        mQueue.pop_front();
        mWriting = true;
        const bool failed = mError != 0;
        lock.unlock();
        int error = 0;
        // After a failed write the rest of that file is dropped; the first error is reported.
        for (size_t done = 0; !failed && done < piece.length;) {
            const ssize_t wrote = ::write(piece.fd, piece.buffer.data() + done, piece.length - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0) {
                // A write that returns 0 sets no errno and could repeat without end, so it is
                // reported as a full disk.
                error = wrote < 0 ? errno : ENOSPC;
                break;
            }
            done += static_cast<size_t>(wrote);
        }
        lock.lock();
        if (error && !mError)
            mError = error;
        mWriting = false;
        --mOut;
        mFree.push_back(std::move(piece.buffer));
        mChanged.notify_all();
    }
}
