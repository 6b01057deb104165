/*
 * A background thread plays the remote peer: it sends the input, shuts down its writing side so
 * that the reader sees the end of the stream, and drains replies until the other end closes. Take
 * that end once with takeOurs() and close it before the feeder is destroyed, because the
 * destructor joins the thread.
 */
#pragma once

// Feeds a fuzz input into one end of a socket pair in chunks of varying size, while reading
// and dropping whatever the code under test writes back (answers, pongs, close frames).
#include "arch/Socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

class FuzzSocketFeeder {
public:
    FuzzSocketFeeder(std::string input, uint32_t chunkSeed) : mInput(std::move(input)), mSeed(chunkSeed | 1)
    {
        int handles[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, handles) != 0)
            return;
        mOurs = Socket(handles[0]);
        mPeer = Socket(handles[1]);
        mPeer.setNonBlocking(true);
        mThread = std::thread([this] { run(); });
    }

    ~FuzzSocketFeeder()
    {
        // While the other end stays open, this waits until poll() has seen five seconds of
        // silence.
        if (mThread.joinable())
            mThread.join();
    }

    FuzzSocketFeeder(const FuzzSocketFeeder&) = delete;
    FuzzSocketFeeder& operator=(const FuzzSocketFeeder&) = delete;

    // The end for the code under test; once it is closed the feeder ends.
    Socket takeOurs() { return std::move(mOurs); }

private:
    size_t nextChunk()
    {
        // The same seed repeats the same chunk sizes, from 1 to 4096: seeds 0 and 1 both start
        // with 455 bytes.
        mSeed = mSeed * 1103515245u + 12345u;
        return 1 + (mSeed >> 16) % 4096;
    }

    void run()
    {
        size_t written = 0;
        bool writeShut = false;
        char sink[65536];
        for (;;) {
            if (written == mInput.size() && !writeShut) {
                ::shutdown(mPeer.handle(), SHUT_WR);
                writeShut = true;
            }
            // A writable socket would wake poll() at once, so POLLOUT is dropped when nothing is
            // left to send.
            pollfd entry {mPeer.handle(), static_cast<short>(POLLIN | (writeShut ? 0 : POLLOUT)), 0};
            if (::poll(&entry, 1, 5000) <= 0)
                return;
            // Pending replies are read before a hang-up counts.
            if (entry.revents & POLLIN) {
                long got = ::recv(mPeer.handle(), sink, sizeof sink, 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                    return;
            } else if (entry.revents & (POLLHUP | POLLERR)) {
                return;
            }
            if (!writeShut && (entry.revents & POLLOUT)) {
                // A partial send advances by what was taken; the remainder gets a new chunk size.
                size_t chunk = std::min(nextChunk(), mInput.size() - written);
                long put = sendNoSignal(mPeer.handle(), mInput.data() + written, chunk);
                if (put > 0)
                    written += put;
                else if (errno != EAGAIN && errno != EINTR)
                    return;
            }
        }
    }

    std::string mInput;
    uint32_t mSeed;
    Socket mOurs;
    Socket mPeer;
    std::thread mThread;
};
