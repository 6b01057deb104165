#include "arch/NetAddress.h"

#include "arch/TextUtil.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstdio>
#include <cstring>

namespace {

std::string trimBlanks(const std::string& text)
{
    const char* blanks = " \t\n\v\f\r";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

namespace zx {

NetAddress::NetAddress() : mLength(0)
{
    std::memset(&mAddress, 0, sizeof mAddress);
    mAddress.sin_family = AF_INET;
}

NetAddress::NetAddress(uint32_t ipv4, port_number port) : NetAddress()
{
    mAddress.sin_addr.s_addr = htonl(ipv4);
    mAddress.sin_port = htons(port);
    mLength = sizeof(sockaddr_in);
}

NetAddress NetAddress::fromSockaddr(const sockaddr* address, socklen_t length)
{
    NetAddress result;
    if (address && length == sizeof(sockaddr_in) && address->sa_family == AF_INET) {
        std::memcpy(&result.mAddress, address, sizeof(sockaddr_in));
        result.mLength = sizeof(sockaddr_in);
    }
    return result;
}

bool NetAddress::isUsable() const
{
    return mLength >= static_cast<int32_t>(sizeof(sockaddr_in)) && mAddress.sin_family == AF_INET;
}

bool NetAddress::isLoopback() const
{
    return ntohl(mAddress.sin_addr.s_addr) == INADDR_LOOPBACK;
}

std::string NetAddress::hostText() const
{
    char buffer[22];
    if (!isUsable() || !inet_ntop(AF_INET, &mAddress.sin_addr, buffer, sizeof buffer))
        return "<unknown>";
    return buffer;
}

std::string NetAddress::text() const
{
    if (!isUsable())
        return "<unknown>";
    char port[8];
    std::snprintf(port, sizeof port, ":%u", static_cast<unsigned>(ntohs(mAddress.sin_port)));
    return hostText() + port;
}

bool NetAddress::hostName(std::string* name, std::string* error) const
{
    if (isLoopback() && resolveHost("localhost", 0, nullptr, nullptr, kResolveDatagram)) {
        if (name)
            *name = "localhost";
        return true;
    }
    char host[1025];
    char service[32];
    int rc = getnameinfo(sockAddr(), static_cast<socklen_t>(mLength), host, sizeof host, service,
                         sizeof service, NI_NUMERICSERV);
    if (rc != 0) {
        if (error)
            *error = "Failed to lookup address " + text() + ": " + resolverErrorText(rc);
        return false;
    }
    if (name)
        *name = host;
    return true;
}

uint32_t NetAddress::ipv4() const
{
    return ntohl(mAddress.sin_addr.s_addr);
}

NetAddress::port_number NetAddress::port() const
{
    return ntohs(mAddress.sin_port);
}

} // namespace zx

bool resolveHost(const std::string& host, zx::NetAddress::port_number port, zx::NetAddress* out,
                 std::string* error, int type)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = type == kResolveStream ? SOCK_STREAM : SOCK_DGRAM;
    char service[8];
    std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));

    addrinfo* results = nullptr;
    int rc = getaddrinfo(trimBlanks(host).c_str(), service, &hints, &results);
    if (rc != 0) {
        if (error)
            *error = "Failed to lookup host " + host + ": " + resolverErrorText(rc);
        return false;
    }
    const addrinfo* chosen = nullptr;
    for (const addrinfo* entry = results; entry; entry = entry->ai_next) {
        if (entry->ai_addrlen <= sizeof(sockaddr_in)) {
            chosen = entry;
            break;
        }
    }
    zx::NetAddress address;
    bool found = chosen && chosen->ai_addrlen > 0;
    if (found)
        address = zx::NetAddress::fromSockaddr(chosen->ai_addr, chosen->ai_addrlen);
    freeaddrinfo(results);
    if (!found) {
        if (error)
            *error = "Failed to lookup host. Not IPv4.";
        return false;
    }
    if (out)
        *out = address;
    return true;
}
