/*
 * Holds the client's connection to the embedded server and works over it in three ways. The
 * constructor reads the server's identity, local login and licences while the caller waits, so the
 * getters are filled once it returns. Bandwidth changes are posted to the command queue and their
 * result only reaches the log. Transport routes are read and written directly on the calling
 * thread, one caller at a time under mRouteLock. A timer watches the connection state and reports
 * its loss through serverLost.
 */
#include "core/common/localserver.h"

#include "apiclient/TransportRoute.h"
#include "arch/JsonNode.h"
#include "arch/Logger.h"
#include "arch/Secret.h"
#include "core/common/commandqueue.h"
#include "core/values/privatestring.h"

#include <QTimerEvent>

using zx::velmorant::API;
using zx::velmorant::APIError;
using zx::velmorant::APIResponse;
using zx::velmorant::TransportRoute;

LocalServer* LocalServer::sSingleton = nullptr;

namespace {

const char kDefaultRoutePrefix[] = "0.0.0.0/0";

void logBandwidthFailure(const CommandOutcome& outcome)
{
    if (!outcome.done())
        LOG_ERROR("Could not update the local server's bandwidth limits: %s", outcome.reason.c_str());
}

} // namespace

LocalServer::LocalServer(Socket& clientEnd)
    : mConnection(zx::velmorant::makeSharedApi())
{
    // The peer is 127.0.0.1: the connection stays plain, so there is no certificate to check.
    mConnection->secureSocket(clientEnd, std::string(), true, zx::velmorant::CertificateCheck::Skip);
    mConnection->superuser();
    readServerInfo();
    readLicences();
    mCommands = std::make_unique<CommandQueue>(mConnection);
    // The check runs about every 10 seconds, so a lost server is noticed with up to that delay.
    // The timer needs the event loop of the thread this object lives in.
    mHealthTimer = startTimer(10000, Qt::CoarseTimer);
}

LocalServer::~LocalServer()
{
    // Only the registered handle clears the pointer; deleting another one leaves it in place.
    if (sSingleton == this)
        sSingleton = nullptr;
    // The id is already 0 when timerEvent has found the loss and stopped the timer itself.
    if (mHealthTimer)
        killTimer(mHealthTimer);
    // Limits still on their way go first; terminate then follows them.
    mCommands.reset();
    // An exception must not leave a destructor, as that would end the program.
    try {
        mConnection->terminate();
    } catch (const APIError&) {
        // The server may already be gone; there is nothing left to stop then.
    }
    mConnection->disconnect();
}

void LocalServer::readServerInfo()
{
    APIResponse response;
    // On a refused call each field keeps its default. The API version then stays 0, which also
    // turns the route methods off.
    if (!mConnection->getServerInfo(&response))
        return;
    const qv::JsonNode& info = response.returnValue;
    info.get("serverUid", mServerUid);
    info.get("serverId", mServerId);
    info.get("apiControlPort", mApiControlPort);
    info.get("apiVersion", mApiVersion);
    info.get("version", mVersion);
    info.get("serverPlatform", mServerPlatform);
    if (const qv::JsonNode* receiver = info.childByKey("receiver"))
        receiver->get("socketRecvBufferSize", mReceiveBufferSize);
    const qv::JsonNode* user = info.childByKey("user");
    // Without a user node the server's own fields above stay set and only the login, user id and
    // permissions keep their defaults.
    if (!user)
        return;
    bool authed = false;
    std::string userName;
    std::string key;
    // The login is taken whole or not at all: the server must report the user as authenticated and
    // give both the name and the key.
    if (!user->get("authed", authed) || !authed || !user->get("userName", userName) || !user->get("localAuthKey", key))
        return;
    mLocalCredentials = LoginCredentials(false, userName, std::string(), PrivateString::encryptString(key));
    // Wipes this function's plain copy of the key, so it has to come after the encryption that
    // reads it.
    qv::secureWipeString(key);
    user->get("userId", mUserId);
    user->get("permissions", mPermissions);
}

void LocalServer::readLicences()
{
    APIResponse response;
    if (mConnection->getThirdPartyLicenses(&response))
        response.returnValue.get("licenses", mLicences);
}

bool LocalServer::connectionLost() const
{
    return !mConnection->connected();
}

void LocalServer::setBandwidthLimitsActive(bool active)
{
    // The command runs later on another thread, so it carries the flag by value. The pointers
    // handed to the API refer to the inner lambda's copy, which lives until the call returns. The
    // same flag is passed for both directions.
    mCommands->post(
        [active](API& api) {
            return CommandCycle::call(api, [active](API& a, APIResponse* response) {
                return a.updateBandwidthLimits(&active, nullptr, nullptr, nullptr, &active, nullptr, nullptr, response);
            });
        },
        logBandwidthFailure);
}

void LocalServer::setBandwidthLimits(zx::velmorant::SendRate incoming, zx::velmorant::SendRate outgoing)
{
    mIncomingRate = incoming;
    mOutgoingRate = outgoing;
    // The API takes pointers to float. Each queued command has its own converted pair, so a later
    // call does not alter one still waiting.
    const float in = float(incoming.value);
    const float out = float(outgoing.value);
    mCommands->post(
        [in, out](API& api) {
            return CommandCycle::call(api, [in, out](API& a, APIResponse* response) {
                return a.updateBandwidthLimits(nullptr, &in, nullptr, nullptr, nullptr, &out, nullptr, response);
            });
        },
        logBandwidthFailure);
}

bool LocalServer::routesSupported() const
{
    // 49 is the lowest version that passes; the default 0 of a failed server info read does not.
    return mConnection && mApiVersion > 48;
}

// Returns the transport of the first route for the default prefix. Empty stands for several cases
// alike: routes unsupported, a failed read, or no such route in the list.
QString LocalServer::defaultTransport()
{
    if (!routesSupported())
        return {};
    MutexGuard guard(mRouteLock);
    try {
        APIResponse response;
        if (!mConnection->getTransportRoutes(&response)) {
            LOG_INFO("Could not read the local server's transport routes: %s", response.message.c_str());
            return {};
        }
        std::vector<TransportRoute> routes;
        if (const qv::JsonNode* list = response.returnValue.childByKey("routes"))
            zx::velmorant::readTransportRoutes(*list, routes);
        for (const TransportRoute& route : routes) {
            if (route.prefix == kDefaultRoutePrefix)
                return QString::fromStdString(route.transport);
        }
    } catch (const APIError& error) {
        LOG_INFO("Could not read the local server's transport routes: %s", error.what());
    }
    return {};
}

void LocalServer::setDefaultTransport(const QString& transport)
{
    if (!routesSupported())
        return;
    const std::string name = transport.toStdString();
    // Held over both the read and the write back, so that two changes through this handle cannot
    // overwrite each other's result.
    MutexGuard guard(mRouteLock);
    try {
        APIResponse response;
        if (!mConnection->getTransportRoutes(&response)) {
            LOG_ERROR("Could not read the local server's transport routes, so the transport was not changed: %s",
                      response.message.c_str());
            return;
        }
        std::vector<TransportRoute> current;
        if (const qv::JsonNode* list = response.returnValue.childByKey("routes"))
            zx::velmorant::readTransportRoutes(*list, current);
        // The list is sent back as a whole, so routes for other prefixes have to be carried over
        // unchanged.
        std::vector<TransportRoute> routes;
        for (const TransportRoute& route : current) {
            if (route.prefix != kDefaultRoutePrefix)
                routes.push_back(route);
        }
        // An empty name or "udp" is expressed by having no default route. After setting "udp",
        // defaultTransport() therefore returns an empty string, not "udp".
        if (!name.empty() && name != "udp")
            routes.push_back({kDefaultRoutePrefix, name});
        APIResponse result;
        if (!mConnection->setTransportRoutes(routes, &result))
            LOG_ERROR("Could not set the local server's transport to '%s': %s", name.c_str(), result.message.c_str());
    } catch (const APIError& error) {
        LOG_ERROR("Could not set the local server's transport to '%s': %s", name.c_str(), error.what());
    }
}

void LocalServer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mHealthTimer)
        return QObject::timerEvent(event);
    if (!connectionLost())
        return;
    // The timer is stopped and its id cleared before the signal goes out, so the signal is sent
    // once even if a slot runs an event loop, and the destructor has no timer left to kill.
    killTimer(mHealthTimer);
    mHealthTimer = 0;
    emit serverLost();
}
