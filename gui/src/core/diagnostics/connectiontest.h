#pragma once

#include "core/common/handover.h"
#include "core/common/ownercalls.h"
#include "core/diagnostics/connectiontestresult.h"
#include "core/diagnostics/localsnapshot.h"
#include "core/diagnostics/reachability.h"
#include "core/diagnostics/receiverinfo.h"
#include "core/diagnostics/serverdetails.h"
#include "core/diagnostics/testtransferrunner.h"
#include "core/locations/location.h"

#include "apiclient/API.h"

#include <QString>
#include <QThread>

#include <mutex>

// Checks stage by stage whether this client and this machine's embedded server can work with one
// Location: connection, server information, login, reachability, then a ping and test transfers
// in both directions. One outcome per stage goes to resultAvailable; the HTML report comes with
// testFinished. Made for one run; it deletes itself once its thread has finished.
class ConnectionTest : public QThread {
    Q_OBJECT
public:
    using ServerDetails = ::ServerDetails;

    ConnectionTest();
    ~ConnectionTest() override;

    // The Location under test; also takes this machine's snapshot. GUI thread, before start.
    void setLocation(const Location& location);
    // Skips the Download stage with this reason (an unverified link's server gets no login to
    // this machine's server). Before start.
    void setDownloadSkipReason(const QString& reason);
    // Bounds of the ping's status poll. Before start.
    void setPingLimits(int timeLimitMs, int pollIntervalMs);

    // Stops every test still running and waits for them; for the application's last step.
    static void waitForAll();
    // Tests not yet deleted. GUI thread.
    static int liveCount();

    struct ServerVersion {
        QString version;
        int build = 0;
    };
    // The tested server's version and build, as its server information gave them. Any thread.
    ServerVersion serverVersion() const;

signals:
    void resultAvailable(connection_test::ResultRef result);
    void testFinished(QString log, QString locationName);
    // The tested server's version and build are known: serverVersion() gives them.
    void serverVersionRead();

protected:
    void run() override;

private:
    bool runStages(ReceiverInfo& receiver);
    void emitResult(const connection_test::ResultRef& result);
    connection_test::ResultRef makeResult(connection_test::Stage stage) const;

    bool testSystemOverview();
    bool testNetworkConnection();
    bool testServerInfo();
    bool testAuthorization();
    bool testReachability(ReceiverInfo& receiver);
    bool testPing(zx::velmorant::API& api, const ReceiverInfo& receiver);
    bool testUpload();
    bool testDownload(const ReceiverInfo& receiver);

    void appendAccountInfo();
    bool skipWithoutPermission(connection_test::Stage stage, uint64_t mask, const QString& text);
    bool failWithResponse(const connection_test::ResultRef& result, const zx::velmorant::APIResponse& response);
    bool runTransferTest(zx::velmorant::API& sender, const LoginCredentials& credentials, const ReceiverInfo& receiver);
    bool downloadIsReverseDial(const ReceiverInfo& receiver) const;
    // A login this machine's server accepts for the download: a short-lived token, never the
    // Local account's own password. False, with the reason in the report, when none could be made.
    bool makeDownloadLogin(const QString& folder, LoginCredentials& login, std::string& token);
    void dropDownloadLogin(const std::string& token);
    void finishRun();
    void interruptConnection();

    Location mLocation;
    LocalSnapshot mLocal;
    QString mLog;
    QString mDownloadSkipReason;
    zx::velmorant::API mApi;
    ServerDetails mServerDetails;
    TestTransferRunner mTransfers;
    std::mutex mConnectionLock;
    // Read on this test's thread, taken on the GUI thread: a copy under a lock of ours.
    mutable std::mutex mVersionLock;
    ServerVersion mServerVersion;
    // Published as the thread ends, received before what it left is read or destroyed.
    HandOver mEnd;
    // resultAvailable(), serverVersionRead() and the end, handed to the thread that made the test.
    OwnerCalls mToOwner;
};
