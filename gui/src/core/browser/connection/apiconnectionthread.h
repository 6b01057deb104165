#pragma once

#include "apiclient/API.h"
#include "core/common/handover.h"
#include "core/common/ownercalls.h"
#include "core/locations/location.h"
#include "core/values/logincredentials.h"

#include <QString>
#include <QThread>

#include <cstdint>
#include <mutex>
#include <string>

// One attempt to open the long-lived API connection of a Location's file browser: connect, check
// the server's API version, log in, read the sandbox flag, then hand the connection over with
// `connected` or say why it failed with `disconnected`, both on the thread that made it. It never
// retries.
class ApiConnectionThread : public QThread {
    Q_OBJECT
public:
    ApiConnectionThread();
    ~ApiConnectionThread() override;

    // Set by the creator before start.
    void setMinimumApiVersion(int version) { mMinimumApiVersion = version; }
    void setLocationId(const Location::ID& id) { mLocationId = id; }
    void setHost(const QString& host) { mHost = host; }
    void setPort(uint16_t port) { mPort = port; }
    void setCredentials(const LoginCredentials& credentials) { mCredentials = credentials; }
    void setTrustedIdentity(const QString& pem, zx::velmorant::CertificateCheck check);

    // Ends the thread from another thread, also while it is connecting or blocked in a network
    // read, and returns once it has finished. The connection is interrupted, never the thread
    // killed; only a host name being resolved makes this wait (see dispose).
    void stop();

    // How an owner lets go of its thread without waiting: stops and deletes it, except while it
    // resolves a host name, which nothing can interrupt: then its signals are cut, it is left to
    // end on its own and deletes itself when it has.
    static void dispose(ApiConnectionThread* thread);
    // The last check at exit: waits up to the limit for threads left to end on their own.
    static void waitForDisposed(unsigned long milliseconds);

signals:
    void connected(Location::ID id, std::string serverUid, bool userSandboxed, zx::velmorant::SharedApi api);
    void disconnected(Location::ID id, QString reason);

protected:
    void run() override;

private:
    void attempt();
    // Worker: emits on the owner's thread.
    void emitConnected(const std::string& serverUid, bool sandboxed, zx::velmorant::SharedApi api);
    void emitDisconnected(const QString& reason);
    // The connection made and not yet given to the owner, which then holds it alone.
    zx::velmorant::SharedApi takeUntaken();
    std::string checkServerVersion(zx::velmorant::API& api) const;
    bool readSandboxed(zx::velmorant::API& api) const;
    void setHandle(zx::velmorant::SharedApi api);
    void interruptConnection();
    bool isResolving();

    int mMinimumApiVersion = 0;
    Location::ID mLocationId;
    QString mHost;
    uint16_t mPort = 0;
    LoginCredentials mCredentials;
    QString mTrustedIdentity;
    zx::velmorant::CertificateCheck mCheck = zx::velmorant::CertificateCheck::Verify;

    // Read by stop() on the owner's thread while the attempt runs.
    std::mutex mHandleLock;
    zx::velmorant::SharedApi mApi;
    zx::velmorant::SharedApi mUntaken;
    // Published as the thread ends, received before what it left is destroyed.
    HandOver mEnd;
    OwnerCalls mOwnerCalls;
};
