#pragma once

#include "apiclient/API.h"
#include "apiclient/SandboxMapping.h"
#include "apiclient/TransportRoute.h"
#include "arch/JsonNode.h"
#include "core/common/handover.h"
#include "core/common/ownercalls.h"
#include "core/values/logincredentials.h"
#include "core/values/watchfolderentry.h"

#include <QDeadlineTimer>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Runs typed configuration commands against one server, one at a time in queue order, on a
// thread and connection of its own (or on the embedded server's shared connection). Every result
// is a signal, emitted on the owner's thread; the thread never touches a widget. Configuration
// needs a superuser: the thread logs in with a user name and password only and asks the server
// for the role. The owner starts the thread and calls stop(); the request deletes itself once its
// thread ends, after the results it left have been given.
class ServerConfigRequest : public QThread {
    Q_OBJECT
public:
    enum CommandType : int32_t {
        GetServerInfo = 1,
        GetServerData = 2,
        CommitServerState = 4,
        GetWranglers = 5,
        AddWrangler = 6,
        DeleteWranglers = 7,
        RegisterSyncFolder = 8,
        UnregisterSyncFolder = 9,
        ResetSyncFolders = 10,
        GetTransportRoutes = 11,
    };

    // One user's changed mapping, or the deletion of it.
    struct SandboxChange {
        bool remove = false;
        zx::velmorant::SandboxMapping mapping;
    };

    // What a commit sends; also the owner's pending change set.
    struct ServerStateChanges {
        std::map<std::string, SandboxChange> sandboxChanges;
        bool bandwidthChanged = false;
        bool incomingLimitActive = false;
        bool outgoingLimitActive = false;
        bool borrowIncoming = false;
        bool borrowOutgoing = false;
        int32_t incomingMaxConnections = -1;
        float incomingRateLimit = -1.0f;
        float outgoingRateLimit = -1.0f;
        bool schedulerChanged = false;
        uint32_t maxConcurrentTransfers = 0;
        uint32_t maxTransfersPerDestination = 0;
        uint32_t maxConcurrentWeblinks = 0;
        uint32_t maxWeblinksPerDestination = 0;
        bool externalAddressChanged = false;
        std::string externalAddress;
        bool routesChanged = false;
        std::vector<zx::velmorant::TransportRoute> routes;

        bool isEmpty() const;
    };

    struct Command : ServerStateChanges {
        explicit Command(CommandType commandType);

        CommandType type;
        std::string wranglerName;
        bool wranglerIsGroup = false;
        std::vector<std::string> usersToDelete;
        std::vector<std::string> groupsToDelete;
        WatchFolderEntryPtr entry;
    };

    // A connection of its own to host:port. An empty identity with Verify trusts no certificate.
    ServerConfigRequest(std::string host, uint16_t port, const LoginCredentials& credentials, std::string identity,
                        zx::velmorant::CertificateCheck check = zx::velmorant::CertificateCheck::Verify);
    // The embedded server's shared connection, already logged in; it is never reopened here.
    ServerConfigRequest();
    ~ServerConfigRequest() override;

    // Ends the thread at its next check; queued commands are dropped without a signal.
    void stop();
    // Waits for the thread's end until the deadline; once it ended, its end is ordered before what
    // the caller does next (deleting an object it was connected to, say). False while it runs.
    bool waitForEnd(QDeadlineTimer deadline);

    void enqueue(Command command);
    void addWatchFolder(WatchFolderEntryPtr entry);
    // Queues the pending change set, or reports success at once when it holds nothing.
    void commitServerState();
    // Written by the owner on its own thread; commitServerState copies it.
    ServerStateChanges& pendingChanges() { return mPending; }

signals:
    void serverDataObtained(bool success, QString message, std::shared_ptr<qv::JsonNode> serverInfoNode,
                            std::shared_ptr<qv::JsonNode> sandboxMappingsNode);
    void serverStateCommitted(bool success, QString message);
    void sandboxMappingUpdated();
    void wranglersObtained(bool success, QString message, std::shared_ptr<qv::JsonNode> wranglersNode);
    void transportRoutesObtained(bool success, QString message, std::shared_ptr<qv::JsonNode> routesNode);
    void wranglerAdded();
    void wranglersDeleted();
    void wranglersChangeFailed(QString message);
    void watchFolderAdded(uint8_t success, QString message, WatchFolderEntryPtr entry);
    void watchFolderDeleted(bool success, QString message, WatchFolderEntryPtr entry);
    void watchFolderReset(bool success, QString message);

protected:
    void run() override;

private:
    void watchEnd();
    // Worker: runs the call (an emit, a release) on the owner's thread.
    void toOwner(std::function<void()> call);
    // False when the thread should end; otherwise the next command is in `command`.
    bool takeCommand(std::list<Command>& command);
    void runCommand(zx::velmorant::API& api, Command& command);
    // Connects, logs in and checks the superuser role; the failure text, or empty when ready.
    std::string open(zx::velmorant::API& api);
    std::string login(zx::velmorant::API& api);
    void dispatch(zx::velmorant::API& api, Command& command);
    void reportFailure(CommandType type, const QString& message, const Command& command, bool transportFailure);
    // The last reference to a watch-folder entry must not go on this thread: its timers belong
    // to the owner's thread.
    void releaseEntry(Command& command);

    void getServerData(zx::velmorant::API& api, bool withMappings, const Command& command);
    void commit(zx::velmorant::API& api, const Command& command);
    void getWranglers(zx::velmorant::API& api, const Command& command);
    void addWrangler(zx::velmorant::API& api, const Command& command);
    void deleteWranglers(zx::velmorant::API& api, const Command& command);
    void registerSyncFolder(zx::velmorant::API& api, const Command& command);
    void unregisterSyncFolder(zx::velmorant::API& api, const Command& command);
    void resetSyncFolders(zx::velmorant::API& api, const Command& command);
    void getTransportRoutes(zx::velmorant::API& api, const Command& command);

    std::mutex mMutex;
    std::condition_variable mCondition;
    std::list<Command> mCommands;
    ServerStateChanges mPending;
    zx::velmorant::SharedApi mSharedApi;
    const std::string mHost;
    const uint16_t mPort = 0;
    const LoginCredentials mCredentials;
    const std::string mIdentity;
    const zx::velmorant::CertificateCheck mCheck = zx::velmorant::CertificateCheck::Verify;
    // Published as the thread ends, received before what it left is read or destroyed.
    HandOver mEnd;
    OwnerCalls mOwnerCalls;
};
