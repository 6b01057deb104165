/*
 * Turns a Location into the set of values that identify its server connection, and that set into a
 * hash key. Keys for a Location are made by way of ServerConnection::of, so operator== and
 * makeMonitorId work from the same seven values; a value added to one belongs in the other, or
 * equal connections could get different keys.
 */
#include "core/monitor/monitorid.h"

#include "core/locations/location.h"

#include <boost/functional/hash.hpp>

namespace monitor {

ServerConnection ServerConnection::of(const Location& location)
{
    ServerConnection connection;
    connection.address = location.address().toStdString();
    connection.port = location.mApiControlPort;
    connection.credentials = location.credentials();
    connection.identity = location.hostIdentityForCheck();
    connection.check =
        location.mVerifyHostIdentity ? zx::velmorant::CertificateCheck::Verify : zx::velmorant::CertificateCheck::Skip;
    return connection;
}

bool ServerConnection::operator==(const ServerConnection& other) const
{
    // Only the token flag, the user and the token session of the credentials are compared.
    const LoginCredentials& a = credentials;
    const LoginCredentials& b = other.credentials;
    return address == other.address && port == other.port && a.tokenAuth() == b.tokenAuth() && a.user() == b.user()
        && a.tokenSession() == b.tokenSession() && identity == other.identity && check == other.check;
}

// Two different connections can still collide on one key, so equal keys alone don't prove equal
// connections; operator== does. hash_combine depends on order, so the sequence is part of the key.
MonitorId makeMonitorId(const ServerConnection& connection)
{
    size_t seed = 0;
    boost::hash_combine(seed, boost::hash<std::string>()(connection.address));
    boost::hash_combine(seed, int(connection.port));
    boost::hash_combine(seed, boost::hash<std::string>()(connection.credentials.user()));
    boost::hash_combine(seed, boost::hash<std::string>()(connection.credentials.tokenSession()));
    boost::hash_combine(seed, connection.credentials.tokenAuth());
    boost::hash_combine(seed, boost::hash<std::string>()(connection.identity));
    boost::hash_combine(seed, connection.check == zx::velmorant::CertificateCheck::Verify);
    return seed;
}

MonitorId makeMonitorId(const Location& location)
{
    return makeMonitorId(ServerConnection::of(location));
}

// Leaves out tokenAuth, so a user name and a token with the same text and session give the same
// value.
uint64_t loginFingerprint(const LoginCredentials& credentials)
{
    size_t seed = 0;
    boost::hash_combine(seed, boost::hash<std::string>()(credentials.user()));
    boost::hash_combine(seed, boost::hash<std::string>()(credentials.tokenSession()));
    return seed;
}

} // namespace monitor
