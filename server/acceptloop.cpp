/*
 * Accepts connections on a thread of its own and calls the handler there with each socket. The
 * thread polls the listener and the read end of a pipe together, so the byte that stop() writes
 * ends a wait without a timeout. The listener is borrowed by descriptor and must stay open until
 * stop() has returned.
 */
#include "server/acceptloop.h"

#include "arch/Logger.h"
#include "arch/Socket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

AcceptLoop::~AcceptLoop()
{
    stop();
}

bool AcceptLoop::start(const Socket& listener, std::string what, Handler handler, std::string* error)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *error = std::string("Cannot create a pipe: ") + std::strerror(errno);
        return false;
    }
    mWakeRead = pipeEnds[0];
    mWakeWrite = pipeEnds[1];
    mWhat = std::move(what);
    mHandler = std::move(handler);
    mThread = std::thread(&AcceptLoop::run, this, listener.handle());
    return true;
}

void AcceptLoop::stop()
{
    if (mThread.joinable()) {
        const char wake = 1;
        while (::write(mWakeWrite, &wake, 1) < 0 && errno == EINTR) {
        }
        mThread.join();
    }
    closePipe();
}

void AcceptLoop::closePipe()
{
    // The -1 marks an end as closed, so a second stop(), such as the destructor's, closes nothing
    // twice.
    for (int* fd : {&mWakeRead, &mWakeWrite}) {
        if (*fd != -1)
            ::close(*fd);
        *fd = -1;
    }
}

void AcceptLoop::run(int listener)
{
    pollfd fds[2] = {{listener, POLLIN, 0}, {mWakeRead, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            LOG_ERROR("Accepting %s stopped: %s", mWhat.c_str(), std::strerror(errno));
            return;
        }
        // Tested before the listener, so a stop wins over connections that are still queued.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) {
            // Out of descriptors and the like: wait a moment instead of spinning.
            if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
                ::poll(nullptr, 0, 100);
            continue;
        }
        mHandler(Socket(accepted));
    }
}
