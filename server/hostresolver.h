#pragma once

#include "arch/NetAddress.h"

#include <cstdint>
#include <string>

// The one way the server turns a host text into an address. Unless the server was started to
// resolve names, only literal IPv4 addresses are accepted and the system's name service is never
// asked: nothing a peer sends (a destination address, say) can make this machine query a name
// server, and tests and fuzz targets stay on the machine.
class HostResolver {
public:
    explicit HostResolver(bool resolveNames) : mResolveNames(resolveNames) {}

    // host (blanks around it ignored) and port as an IPv4 address; false with error set.
    bool resolve(const std::string& host, uint16_t port, zx::NetAddress* out, std::string* error) const;

private:
    const bool mResolveNames;
};
