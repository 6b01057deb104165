#pragma once

#include "apiclient/API.h"
#include "apiclient/SendRate.h"
#include "arch/Mutex.h"
#include "core/values/logincredentials.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CommandQueue;
class Socket;

// The client's handle on its embedded server: the one shared connection to it, what it reported
// about itself at start, the Local Location's login, and a health check that reports a lost
// server (the application then tells the user and ends).
class LocalServer : public QObject {
    Q_OBJECT

public:
    // Adopts the client end of the pre-established connection; APIError propagates.
    explicit LocalServer(Socket& clientEnd);
    ~LocalServer() override;

    // The one handle, set by the application object that creates it; cleared when it is deleted.
    static LocalServer* sSingleton;

    // Sent in the order given on a thread of the handle's own; the caller never waits for the
    // server. A failure is logged.
    void setBandwidthLimitsActive(bool active);
    void setBandwidthLimits(zx::velmorant::SendRate incoming, zx::velmorant::SendRate outgoing);
    QString defaultTransport();
    void setDefaultTransport(const QString& transport);

    // Whether the connection to the embedded server is gone.
    bool connectionLost() const;

    zx::velmorant::SharedApi connection() const { return mConnection; }
    const std::string& serverUid() const { return mServerUid; }
    const std::string& serverId() const { return mServerId; }
    uint16_t apiControlPort() const { return mApiControlPort; }
    uint32_t apiVersion() const { return mApiVersion; }
    uint32_t receiveBufferSize() const { return mReceiveBufferSize; }
    const std::string& serverPlatform() const { return mServerPlatform; }
    const std::string& version() const { return mVersion; }
    const std::map<std::string, std::string>& licences() const { return mLicences; }
    const LoginCredentials& localCredentials() const { return mLocalCredentials; }
    const std::string& userId() const { return mUserId; }
    uint64_t permissions() const { return mPermissions; }

signals:
    // The health check found the connection closed; sent once.
    void serverLost();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void readServerInfo();
    void readLicences();
    bool routesSupported() const;

    Mutex mRouteLock;
    zx::velmorant::SharedApi mConnection;
    std::unique_ptr<CommandQueue> mCommands;
    std::string mServerUid;
    std::string mServerId;
    int mHealthTimer = 0;
    uint16_t mApiControlPort = 0;
    uint32_t mApiVersion = 0;
    uint32_t mReceiveBufferSize = 0;
    std::string mServerPlatform;
    std::string mVersion;
    std::map<std::string, std::string> mLicences;
    LoginCredentials mLocalCredentials;
    std::string mUserId;
    uint64_t mPermissions = 0;
    zx::velmorant::SendRate mIncomingRate{50000};
    zx::velmorant::SendRate mOutgoingRate{50000};
};
