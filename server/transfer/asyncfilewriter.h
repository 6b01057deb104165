#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Writes received pieces of a file on a thread of its own, so that the network and the disk work
// at the same time. A few buffers circulate between the receiving thread and the writer; taking
// one waits while all of them are queued. Owns its thread and joins it on destruction.
class AsyncFileWriter {
public:
    static constexpr size_t kBuffers = 4;

    AsyncFileWriter();
    ~AsyncFileWriter();
    AsyncFileWriter(const AsyncFileWriter&) = delete;
    AsyncFileWriter& operator=(const AsyncFileWriter&) = delete;

    // A free buffer of at least size bytes.
    std::vector<char> takeBuffer(size_t size);
    void giveBack(std::vector<char> buffer);
    // Queues length bytes of buffer for fd, at the position after the previous piece.
    void write(int fd, std::vector<char> buffer, size_t length);
    // Waits until everything queued is written; the first errno of those writes, 0 when none.
    int finish();

private:
    struct Piece {
        int fd = -1;
        std::vector<char> buffer;
        size_t length = 0;
    };

    void run();

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Piece> mQueue;
    std::vector<std::vector<char>> mFree;
    size_t mOut = 0; // buffers handed out or queued
    bool mWriting = false;
    int mError = 0;
    bool mStopping = false;
    std::thread mThread;
};
