#include "core/browser/connection/apiconnectionthread.h"

#include "arch/JsonNode.h"
#include "arch/Logger.h"
#include "core/common/serverlogin.h"

using zx::velmorant::API;
using zx::velmorant::APIError;
using zx::velmorant::APIResponse;

namespace {

// How often stop() shuts the connection down again while the attempt is still running: a
// socket made after the previous shutdown must be reached too.
constexpr unsigned long kStopSliceMs = 100;

} // namespace

ApiConnectionThread::ApiConnectionThread() = default;

ApiConnectionThread::~ApiConnectionThread()
{
    if (isRunning()) {
        LOG_ERROR("ApiConnectionThread (%s): destroyed without first calling stop().", mHost.toUtf8().constData());
        stop();
    }
}

void ApiConnectionThread::setTrustedIdentity(const QString& pem, zx::velmorant::CertificateCheck check)
{
    mTrustedIdentity = pem;
    mCheck = check;
}

void ApiConnectionThread::stop()
{
    if (isRunning()) {
        requestInterruption();
        interruptConnection();
        // Connecting and every read are bounded in time, so the attempt always ends.
        while (!wait(kStopSliceMs))
            interruptConnection();
    }
    wait();
}

void ApiConnectionThread::interruptConnection()
{
    std::lock_guard<std::mutex> guard(mHandleLock);
    if (mApi)
        mApi->interrupt();
}

void ApiConnectionThread::setHandle(zx::velmorant::SharedApi api)
{
    std::lock_guard<std::mutex> guard(mHandleLock);
    mApi = std::move(api);
}

void ApiConnectionThread::run()
{
    try {
        attempt();
    } catch (const APIError& error) {
        if (!isInterruptionRequested())
            emit disconnected(mLocationId, QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        // Any failure ends the attempt visibly, so the Location never stays "connecting".
        LOG_WARNING("%s", error.what());
        if (!isInterruptionRequested())
            emit disconnected(mLocationId, QString::fromUtf8(error.what()));
    }
}

void ApiConnectionThread::attempt()
{
    zx::velmorant::SharedApi api = zx::velmorant::makeSharedApi();
    setHandle(api);
    ServerLogin::connect(*api, {mHost.toStdString(), mPort, mTrustedIdentity.toStdString(), mCheck,
                                ServerLogin::kBrowserKeepAliveSeconds});
    if (isInterruptionRequested())
        return;
    const std::string serverUid = mMinimumApiVersion > 0 ? checkServerVersion(*api) : std::string();
    const ServerLogin::Result login = ServerLogin::login(*api, mCredentials);
    if (!login.loggedIn())
        throw APIError(login.failureText(ServerLogin::Wording::BrowserConnection));
    const bool sandboxed = readSandboxed(*api);
    if (isInterruptionRequested())
        return;
    emit connected(mLocationId, serverUid, sandboxed, api);
    setHandle(nullptr);
}

// The server's uid, or empty when the server would not say; throws when the server is too old.
std::string ApiConnectionThread::checkServerVersion(API& api) const
{
    APIResponse info;
    if (!api.getServerInfo(&info))
        return {};
    int32_t version = 0;
    info.returnValue.getRequired("apiVersion", version);
    std::string refusal;
    if (!zx::velmorant::checkServerApiVersion(version, &refusal))
        throw APIError(refusal);
    std::string serverUid;
    info.returnValue.getRequired("serverUid", serverUid);
    return serverUid;
}

bool ApiConnectionThread::readSandboxed(API& api) const
{
    APIResponse info;
    bool sandboxed = false;
    if (!api.getServerInfo(&info))
        return false;
    if (const qv::JsonNode* user = info.returnValue.childByKey("user"))
        user->get("sandboxed", sandboxed);
    return sandboxed;
}
