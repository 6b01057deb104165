/*
 * Tries the host text as a literal IPv4 address first and asks the name service only when the
 * object was built to allow it.
 */
#include "server/hostresolver.h"

#include <arpa/inet.h>

namespace {

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

bool HostResolver::resolve(const std::string& host, uint16_t port, zx::NetAddress* out, std::string* error) const
{
    const std::string literal = trimmed(host);
    in_addr address {};
    if (::inet_pton(AF_INET, literal.c_str(), &address) == 1) {
        *out = zx::NetAddress(ntohl(address.s_addr), port);
        return true;
    }
    if (mResolveNames)
        return resolveHost(literal, port, out, error, kResolveStream);
    *error = "\"" + literal + "\" is not an IPv4 address, and this server resolves no host names "
        "(start it with --resolve-host-names for that).";
    return false;
}
