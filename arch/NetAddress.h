#pragma once

#include <cstdint>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>

namespace zx {

// An IPv4 socket address. Only IPv4 exists in this system.
class NetAddress {
public:
    using port_number = uint16_t;

    // Empty: family AF_INET, all other bytes zero, length 0.
    NetAddress();
    // ipv4 and port in host byte order.
    NetAddress(uint32_t ipv4, port_number port);

    // Takes an address the system returned; anything but 16 bytes of IPv4 gives the empty address.
    static NetAddress fromSockaddr(const sockaddr* address, socklen_t length);

    bool isUsable() const;
    // True exactly for 127.0.0.1; other 127.x.y.z addresses are not loopback here.
    bool isLoopback() const;

    std::string hostText() const;
    std::string text() const;

    // Reverse lookup of the address.
    bool hostName(std::string* name, std::string* error) const;

    uint32_t ipv4() const; // host byte order
    port_number port() const;
    const sockaddr* sockAddr() const { return reinterpret_cast<const sockaddr*>(&mAddress); }
    int32_t length() const { return mLength; }

private:
    sockaddr_in mAddress;
    int32_t mLength;
};

} // namespace zx

// Type 1 asks for a stream (TCP) address, any other value for a datagram (UDP) address.
constexpr int kResolveStream = 1;
constexpr int kResolveDatagram = 2;

// Resolves host (blanks around it are ignored) to its first IPv4 address.
bool resolveHost(const std::string& host, zx::NetAddress::port_number port, zx::NetAddress* out,
                 std::string* error, int type);
