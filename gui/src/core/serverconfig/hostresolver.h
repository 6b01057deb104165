#pragma once

#include <string>

// Looks a host name up to one IPv4 address. The system's resolver serves unless a provider is
// installed (Seam<HostResolver>), as tests do so that they never reach a name service.
// Called on a worker thread, so a provider must be safe to call from one.
class HostResolver {
public:
    virtual ~HostResolver() = default;

    // The first IPv4 address in dotted form; false with the reason otherwise.
    virtual bool resolve(const std::string& host, std::string* address, std::string* error) = 0;
};

// Through the installed provider, or the system's resolver when none is installed.
bool resolveHostAddress(const std::string& host, std::string* address, std::string* error);
