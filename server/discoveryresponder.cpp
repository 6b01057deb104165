/*
 * Answers discovery probes over UDP from one background thread. Starting opens a wake-up pipe and
 * a bound socket, then launches the thread, which polls both and replies to the sender of each
 * valid probe. Stopping writes to the pipe, joins the thread and closes the descriptors. The
 * thread reads the descriptors and the fault without a lock, so they are set before it starts and
 * released or changed only after it has been joined.
 */
#include "server/discoveryresponder.h"

#include "arch/Logger.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kDatagramSize = 32;
constexpr size_t kHeaderSize = 16;
const char kProbeHeader[] = "\x7FVelmorant Hello";
const char kReplyHeader[] = "\x7FVelmorant Here!";

// Resetting to -1 makes a second close do nothing, which lets stop run repeatedly.
void closeDescriptor(int& fd)
{
    if (fd != -1)
        ::close(fd);
    fd = -1;
}

} // namespace

DiscoveryResponder::~DiscoveryResponder()
{
    stop();
}

std::string DiscoveryResponder::replyFor(const char* datagram, size_t length)
{
    // The length is tested first, so the comparison and the nonce copy stay within the datagram.
    if (length != kDatagramSize || std::memcmp(datagram, kProbeHeader, kHeaderSize) != 0)
        return {};
    std::string reply(kReplyHeader, kHeaderSize);
    reply.append(datagram + kHeaderSize, kDatagramSize - kHeaderSize);
    return reply;
}

std::string DiscoveryResponder::spoilReply(std::string reply, const std::string& fault)
{
    // XOR with a non-zero value always changes the last nonce byte and keeps the length at 32. The
    // reply must not be empty here; run checks that before calling.
    if (fault == "wrong-nonce")
        reply.back() = static_cast<char>(reply.back() ^ 0x5A);
    else if (fault == "short")
        reply.pop_back();
    else if (fault == "long")
        reply.push_back('!');
    return reply;
}

bool DiscoveryResponder::start(uint32_t address, uint16_t port, std::string* error, const std::string& fault)
{
    // An earlier run must end first: assigning to a thread that is still joinable would terminate
    // the process.
    stop();
    mFault = fault;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *error = std::string("Cannot create the discovery wake-up pipe: ") + std::strerror(errno);
        return false;
    }
    mWakeRead = pipeEnds[0];
    mWakeWrite = pipeEnds[1];
    mSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(port);
    // Several instances may share a machine, each on its own API port.
    const bool bound = mSocket != -1 && ::setsockopt(mSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0
        && ::setsockopt(mSocket, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0
        && ::bind(mSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    if (!bound) {
        *error = std::string("Cannot bind the discovery socket: ") + std::strerror(errno);
        // The error text is built before this call, because closing descriptors may change errno.
        stop();
        return false;
    }
    mThread = std::thread(&DiscoveryResponder::run, this);
    return true;
}

void DiscoveryResponder::stop()
{
    if (mThread.joinable()) {
        const char wake = 1;
        while (::write(mWakeWrite, &wake, 1) < 0 && errno == EINTR) {
        }
        mThread.join();
    }
    // Closed only after the join, so the thread cannot poll a number already reused for another
    // descriptor.
    closeDescriptor(mSocket);
    closeDescriptor(mWakeRead);
    closeDescriptor(mWakeWrite);
}

void DiscoveryResponder::run()
{
    pollfd fds[2] = {{mSocket, POLLIN, 0}, {mWakeRead, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            LOG_ERROR("Discovery responder stopped: %s", std::strerror(errno));
            return;
        }
        // Checked before the socket, so a stop wins over datagrams still waiting.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        // One byte more than a probe, so that a longer datagram shows as too long.
        char datagram[kDatagramSize + 1];
        sockaddr_in source{};
        socklen_t sourceLength = sizeof source;
        const ssize_t received = ::recvfrom(mSocket, datagram, sizeof datagram, 0,
                                            reinterpret_cast<sockaddr*>(&source), &sourceLength);
        if (received < 0)
            continue;
        std::string reply = replyFor(datagram, static_cast<size_t>(received));
        if (!reply.empty() && !mFault.empty())
            reply = spoilReply(reply, mFault);
        if (!reply.empty())
            ::sendto(mSocket, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&source), sourceLength);
    }
}
