/*
 * Opens a listening TCP socket whose clients get no answer. acceptWaiting() moves arrived
 * connections into mHeld, while fillAcceptQueue() connects to the listener itself and leaves that
 * connection unaccepted in the queue. The sockets in mHeld stay open as long as the object lives.
 */
#include "support/stalledlistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace test_support {

namespace {

sockaddr_in endpoint(uint32_t address, uint16_t port)
{
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(address);
    where.sin_port = htons(port);
    return where;
}

} // namespace

StalledListener::StalledListener(uint32_t address, int backlog)
    : mAddress(address)
    , mListener(Socket::createTcp())
{
    sockaddr_in where = endpoint(address, 0);
    socklen_t length = sizeof where;
    // bind() with port 0 lets the system choose, so getsockname() has to follow it to learn the
    // port.
    if (!mListener.isValid() || ::bind(mListener.handle(), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0
        || ::listen(mListener.handle(), backlog) != 0
        || ::getsockname(mListener.handle(), reinterpret_cast<sockaddr*>(&where), &length) != 0
        || !mListener.setNonBlocking(true)) {
        mListener.close();
        return;
    }
    mPort = ntohs(where.sin_port);
}

std::string StalledListener::host() const
{
    in_addr address {htonl(mAddress)};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

int StalledListener::acceptWaiting()
{
    // The listener is non-blocking, so accept4() fails on an empty queue and ends the loop.
    for (;;) {
        Socket accepted(::accept4(mListener.handle(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!accepted.isValid())
            break;
        mHeld.push_back(std::move(accepted));
    }
    // A filler counts too: after fillAcceptQueue() on a fresh listener, accepting that one
    // connection gives 2.
    return int(mHeld.size());
}

bool StalledListener::fillAcceptQueue()
{
    Socket filler = Socket::createTcp();
    const sockaddr_in where = endpoint(mAddress, mPort);
    if (!filler.isValid() || ::connect(filler.handle(), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0)
        return false;
    mHeld.push_back(std::move(filler));
    return true;
}

} // namespace test_support
