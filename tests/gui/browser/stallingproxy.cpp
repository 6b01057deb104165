/*
 * Passes bytes between clients and a target server on one polling thread, and can cut a reply in
 * half on request. run() accepts clients, pairs each with its own server connection and hands
 * readable sockets to forward(), which decides whether bytes are sent on, cut or swallowed. The
 * test's thread talks to it through atomic flags alone, which run() and forward() pick up, so the
 * list of pairs needs no lock.
 */
#include "stallingproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace browser_test {

namespace {

// The longest a poll sleeps, and so about how long an idle proxy takes to notice mStop or
// mDropAsked.
constexpr int kPollSliceMs = 20;

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE and end the
        // whole test process. A send may also take just part of the data, hence the loop.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

} // namespace

StallingProxy::StallingProxy(uint16_t targetPort) : mTargetPort(targetPort)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose a free port; getsockname then reads the chosen one back into
    // the same address.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof(address);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        return;
    }
    mListener = listener;
    mPort = ntohs(address.sin_port);
    // Started last, since run() uses mListener at once. After a failed setup there is no thread,
    // and the port stays 0.
    mThread = std::thread([this] { run(); });
}

StallingProxy::~StallingProxy()
{
    mStop = true;
    // The thread must have ended before the pairs and the listener are closed here, as it uses
    // them without a lock.
    if (mThread.joinable())
        mThread.join();
    for (Pair& pair : mPairs)
        close(pair);
    if (mListener >= 0)
        ::close(mListener);
}

void StallingProxy::close(Pair& pair)
{
    if (pair.client >= 0)
        ::close(pair.client);
    if (pair.server >= 0)
        ::close(pair.server);
    // The -1 marks the pair as ended: run() skips it for the rest of the round and erases it in
    // the next.
    pair.client = pair.server = -1;
}

void StallingProxy::acceptOne()
{
    Pair pair;
    pair.client = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (pair.client < 0)
        return;
    pair.server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = loopback(mTargetPort);
    if (pair.server < 0 || ::connect(pair.server, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0) {
        close(pair);
        return;
    }
    // Counted once the server side is connected too, so a client that could not be paired does not
    // show up in accepted().
    ++mAccepted;
    mPairs.push_back(pair);
}

bool StallingProxy::forward(Pair& pair, bool fromServer)
{
    char buffer[64 * 1024];
    const int from = fromServer ? pair.server : pair.client;
    const int to = fromServer ? pair.client : pair.server;
    const ssize_t received = ::recv(from, buffer, sizeof(buffer), 0);
    if (received <= 0)
        return false;
    if (!fromServer) {
        // The exchange lets one pair take the order and disarms it for the others.
        if (mStallArmed.exchange(false))
            pair.cutNextReply = true;
        return sendAll(to, buffer, size_t(received));
    }
    // Held back: read and never passed on.
    if (pair.stalled)
        return true;
    if (pair.cutNextReply) {
        pair.stalled = true;
        mStalled = true;
        // Half of what this one read returned: 1000 bytes pass on 500. The lower limit of 1
        // matters for a single byte, whose half would round down to 0.
        return sendAll(to, buffer, std::max<size_t>(1, size_t(received) / 2));
    }
    return sendAll(to, buffer, size_t(received));
}

void StallingProxy::run()
{
    while (!mStop) {
        if (mDropAsked.exchange(false)) {
            for (Pair& pair : mPairs) {
                if (pair.stalled)
                    close(pair);
            }
            mStalled = false;
        }
        // Ended pairs are removed before the poll list is built, never during a round, so that
        // positions in mPairs and fds keep matching.
        mPairs.erase(std::remove_if(mPairs.begin(), mPairs.end(), [](const Pair& pair) { return pair.client < 0; }),
                     mPairs.end());
        std::vector<pollfd> fds{{mListener, POLLIN, 0}};
        for (const Pair& pair : mPairs) {
            fds.push_back({pair.client, POLLIN, 0});
            fds.push_back({pair.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), kPollSliceMs) <= 0)
            continue;
        // The pairs polled are the first ones; a pair accepted now is polled next time.
        const size_t polled = mPairs.size();
        if (fds[0].revents & POLLIN)
            acceptOne();
        for (size_t i = 0; i < polled; ++i) {
            Pair& pair = mPairs[i];
            for (const bool fromServer : {false, true}) {
                // Entry 0 is the listener, so pair i has its client at 1 + 2i and its server at 2
                // + 2i; for pair 1 these are 3 and 4.
                const short events = fds[1 + 2 * i + (fromServer ? 1 : 0)].revents;
                // The client is tested again because the first direction may have just closed the
                // pair, leaving events for sockets that are gone.
                if (pair.client >= 0 && (events & (POLLIN | POLLHUP | POLLERR)) && !forward(pair, fromServer)) {
                    if (pair.stalled)
                        mStalled = false;
                    close(pair);
                }
            }
        }
    }
}

} // namespace browser_test
