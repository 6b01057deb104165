#include "core/common/asyncapirequest.h"

#include "arch/JsonNode.h"
#include "arch/Logger.h"
#include "core/common/serverlogin.h"

#include <QRandomGenerator>

#include <boost/container_hash/hash.hpp>

#include <chrono>
#include <mutex>
#include <set>
#include <unordered_set>

using zx::velmorant::API;
using zx::velmorant::APIError;
using zx::velmorant::APIResponse;

namespace {

constexpr uint64_t kWranglerPermission = uint64_t(1) << 60;

// Logins known to be allowed wrangler mode, so that later requests skip the server information.
std::mutex gWranglerLock;
std::unordered_set<uint64_t> gWranglerLogins(8);

// Every request whose thread may still run; the application waits for them at its end.
std::mutex gLiveLock;
std::set<AsyncAPIRequest*> gLiveRequests;

} // namespace

AsyncAPIRequest::AsyncAPIRequest(std::string name, std::string host, uint16_t port, const LoginCredentials& credentials,
                                 std::string trustedPem, zx::velmorant::CertificateCheck check)
    : mName(std::move(name))
    , mHost(std::move(host))
    , mTrustedPem(std::move(trustedPem))
    , mCheck(check)
    , mPort(port)
    , mCredentials(credentials)
    , mApi(zx::velmorant::makeSharedApi())
{
    // The end reaches this thread through a descriptor, not through an event the ending thread
    // posts into this thread's queue (under Qt's own locks, which a thread sanitizer does not
    // see). The step itself is posted from here, so results the thread posted before it ended
    // still come first.
    connect(
        this, &QThread::finished, this,
        [this] {
            // The wake reads the channel too: published after it, so deleting it waits for it.
            mEndWake.wake();
            mEnd.publish();
        },
        Qt::DirectConnection);
    connect(&mEndWake, &WakeupChannel::woken, this,
            [this] { QMetaObject::invokeMethod(this, &AsyncAPIRequest::onFinished, Qt::QueuedConnection); });
    std::lock_guard<std::mutex> guard(gLiveLock);
    gLiveRequests.insert(this);
}

AsyncAPIRequest::~AsyncAPIRequest()
{
    {
        std::lock_guard<std::mutex> guard(gLiveLock);
        gLiveRequests.erase(this);
    }
    // Only reached after the thread ended, or when it never started.
    wait();
    mEnd.receive();
}

bool AsyncAPIRequest::startOnce()
{
    {
        std::lock_guard<std::mutex> locker(mLifecycleMutex);
        if (mLifecycleState != Idle)
            return false;
        mLifecycleState = Running;
    }
    start(QThread::InheritPriority);
    return true;
}

void AsyncAPIRequest::stop()
{
    requestInterruption();
    std::unique_lock<std::mutex> locker(mWaitMutex);
    mStopAsked = true;
    mWaitCondition.notify_all();
}

void AsyncAPIRequest::wake()
{
    std::unique_lock<std::mutex> locker(mWaitMutex);
    mWaitCondition.notify_all();
}

void AsyncAPIRequest::setWranglerMode(bool wanted)
{
    std::lock_guard<std::mutex> locker(mLifecycleMutex);
    mWranglerWanted = wanted;
}

std::string AsyncAPIRequest::address() const
{
    if (mPort == 8886)
        return mHost;
    return mHost + ":" + std::to_string(mPort);
}

void AsyncAPIRequest::dispose()
{
    // A thread that has ended already touched objects the owner is about to delete with it
    // (the queued calls it posted, its connections): order its end before that.
    if (isFinished())
        mEnd.receive();
    bool stopNow = false;
    {
        std::lock_guard<std::mutex> locker(mLifecycleMutex);
        switch (mLifecycleState) {
        case Idle:
        case Finished:
            mLifecycleState = Finished;
            deleteLater();
            return;
        case Running:
            mLifecycleState = Stopping;
            stopNow = true;
            break;
        default:
            LOG_ERROR("Double stopping an async api thread.");
            return;
        }
    }
    if (stopNow)
        stop();
}

void AsyncAPIRequest::onFinished()
{
    // The end's last steps, the hand-over among them, follow this call: wait for them.
    wait();
    mEnd.receive();
    bool disposed = false;
    {
        std::lock_guard<std::mutex> locker(mLifecycleMutex);
        // Told once, whether the wakeup or the last stop at exit came first.
        if (mLifecycleState == Finished)
            return;
        disposed = mLifecycleState == Stopping;
        mLifecycleState = Finished;
    }
    emit completed(mResult);
    if (disposed)
        deleteLater();
}

void AsyncAPIRequest::onError(API&, const APIError&)
{
}

void AsyncAPIRequest::beforeConnect()
{
}

int AsyncAPIRequest::backoffDelayMs(int step, const std::function<uint32_t(uint32_t)>& bounded)
{
    int base = 2000;
    for (int i = 0; i < step && base < 30000; ++i)
        base *= 2;
    base = std::min(base, 30000);
    const int jitter = base * 25 / 100;
    return base + int(bounded(uint32_t(2 * jitter + 1))) - jitter;
}

bool AsyncAPIRequest::stopAllAndWait(QDeadlineTimer deadline)
{
    std::set<AsyncAPIRequest*> live;
    {
        std::lock_guard<std::mutex> guard(gLiveLock);
        live = gLiveRequests;
    }
    // Stopped for good: a command blocked on a silent server is cut short, not waited out.
    for (AsyncAPIRequest* request : live) {
        request->stop();
        request->mApi->interrupt();
    }
    bool allEnded = true;
    for (AsyncAPIRequest* request : live) {
        if (request->wait(deadline)) {
            request->mEnd.receive();
            // Its end step is posted here too: the wakeup that tells it needs an event loop,
            // and at exit only the posted events are still sent.
            if (request->isFinished())
                QMetaObject::invokeMethod(request, &AsyncAPIRequest::onFinished, Qt::QueuedConnection);
        } else {
            allEnded = false;
        }
    }
    return allEnded;
}

int AsyncAPIRequest::liveCount()
{
    std::lock_guard<std::mutex> guard(gLiveLock);
    return static_cast<int>(gLiveRequests.size());
}

bool AsyncAPIRequest::stopRequested() const
{
    return isInterruptionRequested();
}

bool AsyncAPIRequest::waitUnlessStopped(unsigned long ms)
{
    std::unique_lock<std::mutex> locker(mWaitMutex);
    if (mStopAsked)
        return true;
    mWaitCondition.wait_for(locker, std::chrono::milliseconds(ms));
    return mStopAsked;
}

uint64_t AsyncAPIRequest::wranglerKey() const
{
    size_t key = 0;
    boost::hash_combine(key, mHost);
    boost::hash_combine(key, mPort);
    boost::hash_combine(key, mCredentials.user());
    boost::hash_combine(key, mCredentials.tokenSession());
    return key;
}

void AsyncAPIRequest::authorize()
{
    // Every login starts from the credentials' session; one the server assigns is read after.
    mTokenSession = mCredentials.tokenSession();
    const ServerLogin::Result login = ServerLogin::login(*mApi, mCredentials);
    mAuthorized = login.loggedIn();
    if (!mAuthorized) {
        mResult = AuthorizationFailed;
        mMessage = login.failureText(ServerLogin::Wording::BackgroundRequest);
        return;
    }
    if (mCredentials.tokenAuth() && mTokenSession.empty())
        mTokenSession = ServerLogin::assignedTokenSession(*mApi);
}

bool AsyncAPIRequest::enableWranglerMode()
{
    const bool active = mApi->wrangler();
    if (!active) {
        mWranglerAllowed = false;
        std::lock_guard<std::mutex> guard(gWranglerLock);
        gWranglerLogins.erase(wranglerKey());
    }
    return active;
}

void AsyncAPIRequest::updateWranglerMode()
{
    bool wanted;
    {
        std::lock_guard<std::mutex> locker(mLifecycleMutex);
        wanted = mWranglerWanted;
    }
    if (wanted == mWranglerActive)
        return;
    if (!wanted) {
        // The mode ends with a fresh login on the same connection.
        mAuthorized = false;
        mWranglerActive = false;
        mWranglerChecked = false;
        authorize();
        return;
    }
    if (mWranglerChecked && !mWranglerAllowed)
        return;
    mWranglerChecked = true;
    if (!mWranglerAllowed) {
        std::lock_guard<std::mutex> guard(gWranglerLock);
        mWranglerAllowed = gWranglerLogins.count(wranglerKey()) > 0;
    }
    if (mWranglerAllowed) {
        mWranglerActive = enableWranglerMode();
        return;
    }
    APIResponse info;
    if (!mApi->getServerInfo(&info))
        return;
    int32_t apiVersion = 0;
    uint64_t permissions = 0;
    const qv::JsonNode* user = info.returnValue.childByKey("user");
    if (!info.returnValue.get("apiVersion", apiVersion) || apiVersion < 32 || !user
        || !user->get("permissions", permissions) || !(permissions & kWranglerPermission))
        return;
    mWranglerAllowed = true;
    {
        std::lock_guard<std::mutex> guard(gWranglerLock);
        gWranglerLogins.insert(wranglerKey());
    }
    mWranglerActive = enableWranglerMode();
}

void AsyncAPIRequest::logPassError(const char* what, int left)
{
    if (mRetries < 0)
        LOG_ERROR("%s:%d [%s] - Velmorant command error: %s. Retrying.", mHost.c_str(), int(mPort), mName.c_str(),
                  what);
    else
        LOG_ERROR("%s:%d [%s] - Velmorant command error: %s. Retries left: %d", mHost.c_str(), int(mPort),
                  mName.c_str(), what, left);
}

void AsyncAPIRequest::run()
{
    using Clock = std::chrono::steady_clock;
    const int full = mRetries < 0 ? 2147483647 : mRetries;
    int left = full;
    int backoffStep = 0;
    Phase phase = Phase::First;
    auto bounded = [](uint32_t n) { return QRandomGenerator::global()->bounded(n); };

    while (true) {
        try {
            if (phase != Phase::Connected) {
                mAuthorized = false;
                mConnected = false;
                mWranglerActive = false;
                mWranglerChecked = false;
                beforeConnect();
                if (phase == Phase::Reconnect) {
                    if (waitUnlessStopped(unsigned(backoffDelayMs(backoffStep, bounded)))) {
                        mResult = Cancelled;
                        return;
                    }
                    ++backoffStep;
                }
                ServerLogin::connect(*mApi, {mHost, mPort, mTrustedPem, mCheck, ServerLogin::kRequestKeepAliveSeconds});
                if (stopRequested()) {
                    mResult = Cancelled;
                    return;
                }
                phase = Phase::Connected;
            }
            if (!mAuthorized)
                authorize();
            if (mAuthorized) {
                left = full;
                backoffStep = 0;
                mConnected = true;
            } else {
                phase = Phase::Reconnect;
            }
            if (stopRequested()) {
                mResult = Cancelled;
                return;
            }
            if (mAuthorized)
                updateWranglerMode();

            const auto begin = Clock::now();
            request(*mApi);
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count();

            if (mRepeat && mPaced && !stopRequested()) {
                const unsigned long waitMs =
                    elapsed < int64_t(mPollIntervalUs) ? (uint64_t(mPollIntervalUs) - uint64_t(elapsed)) / 1000 : 0;
                if (waitUnlessStopped(waitMs)) {
                    mResult = Cancelled;
                    return;
                }
            }
        } catch (const APIError& error) {
            mConnected = false;
            logPassError(error.what(), left);
            onError(*mApi, error);
            phase = Phase::Reconnect;
        } catch (const std::exception& error) {
            mConnected = false;
            LOG_ERROR("%s:%d [%s] - Velmorant request failed: %s. Retrying.", mHost.c_str(), int(mPort), mName.c_str(),
                      error.what());
            phase = Phase::Reconnect;
        } catch (...) {
            mConnected = false;
            LOG_ERROR("%s:%d [%s] - Velmorant request failed with an unknown exception. Retrying.", mHost.c_str(),
                      int(mPort), mName.c_str());
            phase = Phase::Reconnect;
        }

        if (!mRepeat) {
            if (phase != Phase::Connected)
                mResult = Failed;
            break;
        }
        if (mRetries >= 0 && phase != Phase::Connected) {
            if (left <= 0) {
                mResult = Failed;
                break;
            }
            if (--left == 0) {
                mResult = Failed;
                break;
            }
        }
        if (left <= 0 || stopRequested())
            break;
    }
    if (stopRequested())
        mResult = Cancelled;
    mApi->disconnect();
}
