/*
 * Runs one connection attempt on a worker thread and passes its outcome back to the owner's
 * thread. The worker puts its connection object in mApi under mHandleLock, so that the owner can
 * interrupt it in the middle of a blocking call. A finished connection moves to mUntaken, from
 * which just one side gets it: the posted call that emits connected, or the destructor, which
 * closes it. The worker reads the settings without a lock, so they have to be set before start.
 */
#include "core/browser/connection/apiconnectionthread.h"

#include "arch/JsonNode.h"
#include "arch/Logger.h"
#include "core/common/serverlogin.h"

#include <QDeadlineTimer>

#include <set>
#include <utility>

using zx::velmorant::API;
using zx::velmorant::APIError;
using zx::velmorant::APIResponse;

namespace {

// Threads left to end on their own, for the last check at exit. GUI thread only.
std::set<ApiConnectionThread*>& disposed()
{
    static std::set<ApiConnectionThread*> threads;
    return threads;
}

} // namespace

ApiConnectionThread::ApiConnectionThread()
{
    // Direct, so that it runs in the ending thread itself, before wait() can return; a queued call
    // would depend on the owner's event loop and could come too late for the destructor.
    connect(this, &QThread::finished, this, [this] { mEnd.publish(); }, Qt::DirectConnection);
}

ApiConnectionThread::~ApiConnectionThread()
{
    disposed().erase(this);
    if (isRunning()) {
        LOG_ERROR("ApiConnectionThread (%s): destroyed without first calling stop().", mHost.toUtf8().constData());
        stop();
    }
    wait();
    mEnd.receive();
    // A connection made for an attempt given up before it was taken is closed, not left open.
    if (const zx::velmorant::SharedApi untaken = takeUntaken()) {
        LOG_INFO("Discarding a connection to location %s from an attempt that was given up.",
                 mLocationId.toString().toUtf8().constData());
        untaken->disconnect();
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
        // The flag goes first: if mApi is still null here, setHandle() finds the flag when it
        // stores the connection and interrupts it then. In the other order a stop could fall
        // between the two.
        requestInterruption();
        interruptConnection();
    }
    wait();
}

void ApiConnectionThread::dispose(ApiConnectionThread* thread)
{
    if (!thread)
        return;
    thread->requestInterruption();
    thread->interruptConnection();
    // Connected before the check, so that a thread ending right after it still goes.
    const QMetaObject::Connection selfDelete =
        connect(thread, &QThread::finished, thread, &QObject::deleteLater, Qt::QueuedConnection);
    if (thread->isRunning() && thread->isResolving()) {
        // The owner no longer expects a result, and the late outcome of this thread must not reach
        // it.
        QObject::disconnect(thread, &ApiConnectionThread::connected, nullptr, nullptr);
        QObject::disconnect(thread, &ApiConnectionThread::disconnected, nullptr, nullptr);
        disposed().insert(thread);
        return;
    }
    // The thread is deleted right here, so it must not delete itself as well.
    QObject::disconnect(selfDelete);
    thread->stop();
    delete thread;
}

void ApiConnectionThread::waitForDisposed(unsigned long milliseconds)
{
    // One deadline is shared by the whole set: with a limit of 3000 ms and a first thread that
    // takes 2000, the second gets at most 1000. wait() handles no events, so no deferred deletion
    // changes the set during the loop.
    const QDeadlineTimer deadline(milliseconds);
    for (ApiConnectionThread* thread : disposed()) {
        if (!thread->wait(deadline))
            LOG_WARNING("ApiConnectionThread (%s): still resolving the host name at exit.",
                        thread->mHost.toUtf8().constData());
    }
}

void ApiConnectionThread::interruptConnection()
{
    std::lock_guard<std::mutex> guard(mHandleLock);
    if (mApi)
        mApi->interrupt();
}

bool ApiConnectionThread::isResolving()
{
    std::lock_guard<std::mutex> guard(mHandleLock);
    return mApi && mApi->isResolving();
}

void ApiConnectionThread::setHandle(zx::velmorant::SharedApi api)
{
    std::lock_guard<std::mutex> guard(mHandleLock);
    mApi = std::move(api);
    // A stop that came before the connection existed reaches it here.
    if (mApi && isInterruptionRequested())
        mApi->interrupt();
}

void ApiConnectionThread::run()
{
    try {
        attempt();
    } catch (const APIError& error) {
        if (isInterruptionRequested())
            LOG_DEBUG("ApiConnectionThread (%s): stopped: %s", mHost.toUtf8().constData(), error.what());
        else
            emitDisconnected(QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        // Any failure ends the attempt visibly, so the Location never stays "connecting".
        LOG_WARNING("%s", error.what());
        if (!isInterruptionRequested())
            emitDisconnected(QString::fromUtf8(error.what()));
    }
}

void ApiConnectionThread::attempt()
{
    zx::velmorant::SharedApi api = zx::velmorant::makeSharedApi();
    // Stored before connecting, so that stop() can reach the connection from the first blocking
    // call on.
    setHandle(api);
    ServerLogin::connect(*api, {mHost.toStdString(), mPort, mTrustedIdentity.toStdString(), mCheck,
                                ServerLogin::kBrowserKeepAliveSeconds});
    if (isInterruptionRequested())
        return;
    // With a minimum of 0 the server is not asked, and the uid handed over is empty.
    const std::string serverUid = mMinimumApiVersion > 0 ? checkServerVersion(*api) : std::string();
    const ServerLogin::Result login = ServerLogin::login(*api, mCredentials);
    if (!login.loggedIn())
        throw APIError(login.failureText(ServerLogin::Wording::BrowserConnection));
    const bool sandboxed = readSandboxed(*api);
    if (isInterruptionRequested())
        return;
    emitConnected(serverUid, sandboxed, api);
    // The owner uses the connection from here on, so a later stop() of this thread must not
    // interrupt it.
    setHandle(nullptr);
}

void ApiConnectionThread::emitConnected(const std::string& serverUid, bool sandboxed, zx::velmorant::SharedApi api)
{
    {
        std::lock_guard<std::mutex> guard(mHandleLock);
        mUntaken = std::move(api);
    }
    // The connection is taken when the call runs, not captured, so a call that never runs leaves
    // it in mUntaken for the destructor to close.
    mOwnerCalls.post([this, id = mLocationId, serverUid, sandboxed] {
        if (zx::velmorant::SharedApi taken = takeUntaken())
            emit connected(id, serverUid, sandboxed, taken);
    });
}

zx::velmorant::SharedApi ApiConnectionThread::takeUntaken()
{
    std::lock_guard<std::mutex> guard(mHandleLock);
    return std::exchange(mUntaken, nullptr);
}

void ApiConnectionThread::emitDisconnected(const QString& reason)
{
    mOwnerCalls.post([this, id = mLocationId, reason] { emit disconnected(id, reason); });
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
    // A server that does not answer, or names no user, counts as not sandboxed; this does not fail
    // the attempt.
    if (!api.getServerInfo(&info))
        return false;
    if (const qv::JsonNode* user = info.returnValue.childByKey("user"))
        user->get("sandboxed", sandboxed);
    return sandboxed;
}
