#pragma once

#include "apiclient/API.h"
#include "core/common/handover.h"
#include "core/common/wakeupchannel.h"
#include "core/values/logincredentials.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// One background API operation: its own thread and its own connection to one server. It logs
// in with a copy of the credentials and runs request() once or pass after pass, with back-off
// between failed passes. Owned through std::shared_ptr with Deleter; dropping the last
// reference never blocks.
class AsyncAPIRequest : public QThread {
    Q_OBJECT
public:
    enum Result { Success = 0, AuthorizationFailed = 1, Failed = 2, Cancelled = 3 };

    struct Deleter {
        void operator()(AsyncAPIRequest* request) const { request->dispose(); }
    };

    AsyncAPIRequest(std::string name, std::string host, uint16_t port, const LoginCredentials& credentials,
                    std::string trustedPem, zx::velmorant::CertificateCheck check);
    ~AsyncAPIRequest() override;

    bool startOnce();
    virtual void stop();
    void wake();
    void setWranglerMode(bool wanted);
    bool isConnected() const { return mConnected; }
    std::string address() const;
    void dispose();
    // Waits for the thread's end until the deadline; once it ended, what the thread left (its
    // results) is handed over to the caller, which may read it. False while the thread still runs.
    bool waitForEnd(QDeadlineTimer deadline)
    {
        if (!wait(deadline))
            return false;
        mEnd.receive();
        return true;
    }

    int result() const { return mResult; }
    const std::string& message() const { return mMessage; }

    // Back-off before reconnect number step+1: 2000 ms doubled per step, capped at 30000, plus a
    // jitter of up to a quarter drawn as bounded(2j + 1) - j.
    static int backoffDelayMs(int step, const std::function<uint32_t(uint32_t)>& bounded);

    // Stops every request still running and waits until the deadline for their threads; the
    // application's last step before its objects go away. False when some thread is still running.
    static bool stopAllAndWait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // How many requests exist, running or waiting to be deleted.
    static int liveCount();

signals:
    void completed(int result);

protected:
    void run() override;
    virtual void request(zx::velmorant::API& api) = 0;
    virtual void onError(zx::velmorant::API& api, const zx::velmorant::APIError& error);
    virtual void beforeConnect();
    // On the request's thread: whether the current pass logged in.
    bool isAuthorized() const { return mAuthorized; }
    // On the request's thread: whether the session works in wrangler mode.
    bool wranglerActive() const { return mWranglerActive; }
    // Waits up to ms; true when a stop was asked for before or during the wait.
    bool waitUnlessStopped(unsigned long ms);

    const std::string mName;
    const std::string mHost;
    std::string mTokenSession;
    const std::string mTrustedPem;
    const zx::velmorant::CertificateCheck mCheck;
    const uint16_t mPort;
    const LoginCredentials mCredentials;

    int mResult = Success;
    bool mRepeat = false;
    bool mPaced = true;
    uint32_t mPollIntervalUs = 1000000;
    int32_t mRetries = 10;

    std::atomic<bool> mConnected{false};
    std::atomic<bool> mSlowed{false};
    bool mAuthorized = false;
    std::string mMessage;

private:
    enum Lifecycle { Idle = 0, Running = 1, Stopping = 2, Finished = 3 };
    enum class Phase { First, Reconnect, Connected };

    void onFinished();
    void authorize();
    void updateWranglerMode();
    bool enableWranglerMode();
    uint64_t wranglerKey() const;
    bool stopRequested() const;
    void logPassError(const char* what, int left);

    std::mutex mLifecycleMutex;
    int mLifecycleState = Idle;
    bool mWranglerWanted = false;
    bool mWranglerActive = false;
    bool mWranglerChecked = false;
    bool mWranglerAllowed = false;

    std::mutex mWaitMutex;
    std::condition_variable mWaitCondition;
    bool mStopAsked = false; // guarded by mWaitMutex, so a stop just before a wait is never lost

    zx::velmorant::SharedApi mApi;
    // Published as the thread ends, received before its results are read or it is deleted.
    HandOver mEnd;
    WakeupChannel mEndWake;
};
