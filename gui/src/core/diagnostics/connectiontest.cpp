/*
 * Checks a Location from a worker thread and gathers an HTML log on the way. run() first goes
 * through the stages that build on each other, from the system overview to reachability, then
 * through ping, upload and download, which do not depend on each other's outcome. Earlier stages
 * fill what later ones use: the server's details and permissions in mServerDetails, this machine's
 * side in the ReceiverInfo. Results reach the owner's thread through mToOwner, and the end through
 * mEnd, where finishRun() hands out the log and disposes of the test. setLocation() must come
 * before the start.
 */
#include "core/diagnostics/connectiontest.h"

#include "core/common/clientinfo.h"
#include "core/values/tokenmask.h"
#include "core/sendreceive/starttransferrules.h"
#include "core/values/texts/bytesize.h"
#include "core/values/texts/ratetext.h"

#include "arch/Logger.h"
#include "arch/Secret.h"
#include "arch/SystemInfo.h"

#include <QDir>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextDocument>

#include <exception>
#include <set>

namespace {

using connection_test::Result;
using connection_test::ResultRef;
using connection_test::Stage;

constexpr int kKeepAliveSeconds = 20;
constexpr int kMinimumApiVersion = 43;
constexpr uint64_t kPingMask = 0x28000200;
constexpr uint64_t kUploadMask = uint64_t(1) << 62;
constexpr uint64_t kDownloadMask = 0x8006260;
// The download's login to this machine's server: may receive, and expires on its own should the
// test not get to remove it.
constexpr uint64_t kDownloadTokenPermissions = uint64_t(1) << 62;
constexpr uint32_t kDownloadTokenSeconds = 600;
// One limit for all the tests together, not for each.
constexpr unsigned long kWaitForAllMs = 10000;

// The log is HTML, so text from servers and users is escaped before it is added; a less-than sign
// in a message would otherwise open a tag.
QString esc(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped();
}

QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// The user name as shown: a token login's user name is the token itself.
QString shownUser(const LoginCredentials& login)
{
    return login.tokenAuth() ? maskedToken(login.user()) : esc(login.user());
}

// Every test not yet deleted. GUI thread only: tests are made and deleted there.
std::set<ConnectionTest*>& live()
{
    static std::set<ConnectionTest*> tests;
    return tests;
}

} // namespace

ConnectionTest::ConnectionTest()
    : mApi("VM", "VZ")
    , mTransfers(mLog, [this] { return isInterruptionRequested(); })
{
    // The end is handed over like the results, after them.
    mToOwner.postAtEnd(this, mEnd, [this] { finishRun(); });
    // Registered when made, not when started, so waitForAll() also finds a test that never ran;
    // waiting for such a thread returns at once.
    live().insert(this);
}

ConnectionTest::~ConnectionTest()
{
    live().erase(this);
    // The worker uses this object's members until it ends, so they must outlive it. No
    // interruption is requested here: unless that was done before, this blocks for the rest of the
    // run.
    wait();
    mEnd.receive();
}

void ConnectionTest::setLocation(const Location& location)
{
    mLocation = location;
    // Taken on the caller's thread, so the run works with values fixed before it starts.
    mLocal = LocalSnapshot::take();
}

void ConnectionTest::setDownloadSkipReason(const QString& reason)
{
    // Any text here makes testDownload() report the stage as skipped, with this text as its
    // details.
    mDownloadSkipReason = reason;
}

void ConnectionTest::setPingLimits(int timeLimitMs, int pollIntervalMs)
{
    mTransfers.setPingLimits(timeLimitMs, pollIntervalMs);
}

void ConnectionTest::waitForAll()
{
    // All tests are told to stop before the first is waited for, so they wind down side by side.
    for (ConnectionTest* test : live()) {
        // The flag comes before the broken connection: a stage that fails because of the break
        // then finds the interruption when it is checked for the next stage.
        test->requestInterruption();
        test->interruptConnection();
    }
    // If the first test takes 7 of the 10 seconds, the others have 3 left between them.
    const QDeadlineTimer deadline(kWaitForAllMs);
    // A copy, because deleting a test removes it from live(), which would invalidate the loop's
    // iterator.
    const std::set<ConnectionTest*> tests = live();
    for (ConnectionTest* test : tests) {
        // A test that is still running is left undeleted, since its destructor would wait for it
        // without a limit.
        if (test->wait(deadline))
            delete test; // its own deleteLater may never be delivered once the loop has ended
        else
            LOG_WARNING("Connection test of %s: still running at exit.", test->mLocation.mName.toUtf8().constData());
    }
}

int ConnectionTest::liveCount()
{
    return static_cast<int>(live().size());
}

ConnectionTest::ServerVersion ConnectionTest::serverVersion() const
{
    // The worker writes the version in testServerInfo() while another thread may be asking for it.
    std::lock_guard<std::mutex> guard(mVersionLock);
    return mServerVersion;
}

void ConnectionTest::interruptConnection()
{
    // The lock keeps the interrupt apart from the disconnect at the end of run(). The stages make
    // their calls without it; otherwise this would wait for the very call it is meant to break
    // off.
    std::lock_guard<std::mutex> guard(mConnectionLock);
    mApi.interrupt();
}

void ConnectionTest::finishRun()
{
    // The end's last steps, the hand-over among them, follow this call: wait for them.
    wait();
    mEnd.receive();
    // The worker has ended by now, so the log is read without a lock.
    emit testFinished(mLog, mLocation.mName);
    // The test disposes of itself, so a pointer to it must not be used once control is back in the
    // event loop. Slots connected directly to testFinished() still find it alive.
    deleteLater();
}

ResultRef ConnectionTest::makeResult(Stage stage) const
{
    auto result = std::make_shared<Result>();
    result->stage = static_cast<int>(stage);
    return result;
}

void ConnectionTest::emitResult(const ResultRef& result)
{
    // The receiver gets the same shared object, not a copy, so a stage fills in its result
    // completely before this call and only reads it afterwards.
    mToOwner.emitSignal(this, &ConnectionTest::resultAvailable, result);
}

void ConnectionTest::run()
{
    mLog.clear();
    ReceiverInfo receiver;
    try {
        // A failed or interrupted chain leaves out all three transfer tests. Within those three a
        // failure stops nothing: upload is tried even when ping failed.
        if (runStages(receiver)) {
            if (!isInterruptionRequested())
                testPing(mApi, receiver);
            if (!isInterruptionRequested())
                testUpload();
            if (!isInterruptionRequested())
                testDownload(receiver);
        }
    } catch (const std::exception& error) {
        // Takes what the stages do not catch themselves, such as an error thrown during a
        // transfer. An exception that left run() would end the program.
        mLog += QStringLiteral("failed: '%1'").arg(esc(std::string(error.what())));
    }
    // Reached after success, failure and interruption alike.
    std::lock_guard<std::mutex> guard(mConnectionLock);
    mApi.disconnect();
}

bool ConnectionTest::runStages(ReceiverInfo& receiver)
{
    // The first stage to return false ends the chain, and an interruption is looked for before
    // each one. The order matters: a login needs the connection, and the transfer tests need the
    // permissions read after the login.
    return !isInterruptionRequested() && testSystemOverview() && !isInterruptionRequested()
        && testNetworkConnection() && !isInterruptionRequested() && testServerInfo() && !isInterruptionRequested()
        && testAuthorization() && !isInterruptionRequested() && testReachability(receiver);
}

// Writes to the log only and emits no result; it returns true to fit into the chain of stages.
bool ConnectionTest::testSystemOverview()
{
    std::string system;
    systemInfoText(system);
    mLog += QStringLiteral("<h3>System Overview</h3>");
    // Escapes the text as well as keeping its line breaks and column spacing.
    mLog += Qt::convertFromPlainText(QString::fromStdString(system).trimmed(), Qt::WhiteSpacePre);

    mLog += QStringLiteral("<h3>Client App</h3>");
    mLog += QStringLiteral("system: %1 %2").arg(esc(QSysInfo::prettyProductName()), esc(QSysInfo::currentCpuArchitecture()));
    mLog += QStringLiteral("<br>version: %1").arg(versionString());
    mLog += QStringLiteral("<br>build date: %1, revision: %2").arg(esc(buildTimestamp())).arg(sourceRevision());
    mLog += QStringLiteral("<br>arch: %1").arg(QStringLiteral("Linux_x64"));

    mLog += QStringLiteral("<h3>Embedded Server</h3>");
    mLog += QStringLiteral("API version: %1").arg(mLocal.apiVersion);
    mLog += QStringLiteral("<br>API port: %1").arg(mLocal.apiPort);
    mLog += QStringLiteral("<br>version: %1").arg(esc(mLocal.version));
    mLog += QStringLiteral("<br>platform: %1").arg(esc(mLocal.platform));

    // Without a navigation root the free space is that of the root directory's file system.
    const QStorageInfo storage(mLocal.navigationRoot.isEmpty() ? QDir::rootPath() : mLocal.navigationRoot);
    mLog += QStringLiteral("<h3>Local</h3>");
    mLog += QStringLiteral("manage bandwidth automatically: %1").arg(yesNo(mLocal.autoBandwidth));
    mLog += QStringLiteral("<br>incoming bandwidth: %1").arg(esc(formatBandwidth(mLocal.incomingBandwidth, 1)));
    mLog += QStringLiteral("<br>outgoing bandwidth: %1").arg(esc(formatBandwidth(mLocal.outgoingBandwidth, 1)));
    mLog += QStringLiteral("<br>navigation root: %1").arg(esc(mLocal.navigationRoot));
    // An invalid storage reports -1 bytes, which the unsigned cast would turn into
    // 18446744073709551615; it is shown as 0 instead.
    mLog += QStringLiteral("<br>free space: %1")
                .arg(esc(ByteSize{static_cast<uint64_t>(std::max<qint64>(storage.bytesAvailable(), 0)), 2}.toString()));

    const LoginCredentials login = mLocation.credentials();
    mLog += QStringLiteral("<h3>Location</h3>");
    mLog += QStringLiteral("name: %1").arg(esc(mLocation.mName));
    mLog += QStringLiteral("<br>address: %1").arg(esc(mLocation.mAddress));
    mLog += QStringLiteral("<br>API port: %1").arg(mLocation.mApiControlPort);
    mLog += QStringLiteral("<br>user name: %1").arg(shownUser(login));
    // The log tells whether there is a password, never the password itself.
    mLog += QStringLiteral("<br>has password: %1").arg(yesNo(!login.password().isEmpty()));
    return true;
}

bool ConnectionTest::testNetworkConnection()
{
    const ResultRef result = makeResult(Stage::Connectivity);
    mLog += QStringLiteral("<h3>Network Connection</h3>");
    mLog += QStringLiteral("Establish connection to %1...").arg(esc(mLocation.mAddress));
    try {
        // No return value is looked at: a failed connection is expected as an exception, whose
        // text becomes the details of the result.
        mApi.connect(mLocation.mAddress.toStdString(), mLocation.mApiControlPort, kKeepAliveSeconds,
                     mLocation.hostIdentityForCheck(), mLocation.certificateCheck());
        mLog += QStringLiteral("success!");
        result->passed = true;
        result->details = tr("Connected to %1 (%2:%3).")
                              .arg(mLocation.mName, mLocation.mAddress)
                              .arg(mLocation.mApiControlPort);
    } catch (const std::exception& error) {
        result->details = QString::fromStdString(error.what());
        mLog += esc(result->details) + QStringLiteral("<br>");
    }
    emitResult(result);
    return result->passed;
}

bool ConnectionTest::testServerInfo()
{
    const ResultRef result = makeResult(Stage::ServerInfo);
    mLog += QStringLiteral("<h3>Server Info</h3>");
    try {
        zx::velmorant::APIResponse response;
        if (!mApi.getServerInfo(&response)) {
            mLog += QStringLiteral("Could not get server info. Message: %1").arg(esc(response.message));
            result->details = QString::fromStdString(response.message);
            emitResult(result);
            return false;
        }
        // Kept for later stages: testUpload() takes the receiver ports and public key from here,
        // and downloadIsReverseDial() compares the key.
        parseServerDetails(response.returnValue, mServerDetails);
        {
            std::lock_guard<std::mutex> guard(mVersionLock);
            mServerVersion = {QString::fromStdString(mServerDetails.version), int(mServerDetails.revision)};
        }
        // Sent after the version is stored and the lock released, so a listener can call
        // serverVersion() at once.
        mToOwner.emitSignal(this, &ConnectionTest::serverVersionRead);
    } catch (const std::exception& error) {
        mLog += QStringLiteral("failed: '%1'").arg(esc(std::string(error.what())));
        return false;
    }
    // Logged before the version is judged, so the report is there for an incompatible server too.
    mLog += serverDetailsReport(mServerDetails, kMinimumApiVersion);
    const int version = mServerDetails.apiVersion;
    // A server reporting 43 passes; one reporting 42 ends the chain before any login is sent.
    if (version < kMinimumApiVersion) {
        result->details = tr("This client is not compatible with the server's API version. Client requires version "
                             "%1 or higher. Server reports version %2.")
                              .arg(kMinimumApiVersion)
                              .arg(version);
        mLog += QStringLiteral("<br>%1").arg(esc(result->details));
    } else {
        result->passed = true;
        result->details = tr("Client app is compatible with this server. Server API version: %1. Client requires %2 "
                             "or higher.")
                              .arg(version)
                              .arg(kMinimumApiVersion);
    }
    emitResult(result);
    return result->passed;
}

void ConnectionTest::appendAccountInfo()
{
    mApi.superuser();
    zx::velmorant::APIResponse response;
    // An unreadable answer does not undo the login: the account lines are left out and the
    // permissions stay as they were.
    if (!mApi.getServerInfo(&response))
        return;
    const qv::JsonNode* user = response.returnValue.childByKey("user");
    bool superuser = false;
    if (user)
        user->get("superuser", superuser);
    mLog += QStringLiteral("<br>superuser: %1").arg(yesNo(superuser));
    // These bits decide in skipWithoutPermission() which transfer tests run, so they must be read
    // before those start.
    if (user)
        user->get("permissions", mServerDetails.permissions);
    // Padded to 16 hexadecimal digits: 0x200 is shown as 0x0000000000000200.
    mLog += QStringLiteral("<br>permissions: 0x%1").arg(mServerDetails.permissions, 16, 16, QLatin1Char('0'));
}

bool ConnectionTest::testAuthorization()
{
    const ResultRef result = makeResult(Stage::Credentials);
    mLog += QStringLiteral("<h3>Authorization</h3>");
    const LoginCredentials login = mLocation.credentials();
    // A plain copy made for the login call alone; both ways out of the block below wipe it.
    std::string password = login.plainPassword();
    try {
        const std::string& user = login.user();
        uint64_t requestId = 0;
        zx::velmorant::APIResponse response;
        bool ok = false;
        if (login.tokenAuth()) {
            mLog += QStringLiteral("Authorizing token '%1'...").arg(maskedToken(user));
            // A token login sends the token in place of the user name, and a password only when
            // there is one. The user-name login below passes its password even when it is empty.
            ok = mApi.authAsync(nullptr, password.empty() ? nullptr : &password, &user, nullptr, requestId, &response);
        } else {
            mLog += QStringLiteral("Authorizing user '%1'...").arg(esc(user));
            ok = mApi.authAsync(&user, &password, nullptr, nullptr, requestId, &response);
        }
        // Wiped as soon as the login is sent, before the wait for its answer.
        qv::secureWipeString(password);
        // authAsync() only starts the login; the verdict comes with the result of its request id.
        // When the start already failed, no result is asked for and the response keeps that
        // failure's message.
        ok = ok && mApi.getRequestResult(requestId, &response);
        if (!ok) {
            mLog += QStringLiteral("failed: %1").arg(esc(response.message));
            result->details = QString::fromStdString(response.message);
            emitResult(result);
            return false;
        }
        mLog += QStringLiteral("success!");
        result->passed = true;
        result->details = login.tokenAuth() ? tr("Successful login with token %1.").arg(maskedToken(user))
                                            : tr("Successful login with user '%1'.").arg(QString::fromStdString(user));
        appendAccountInfo();
    } catch (const std::exception& error) {
        // Needed for an exception from authAsync() itself, which passes over the wipe above.
        qv::secureWipeString(password);
        mLog += QStringLiteral("failed: '%1'").arg(esc(std::string(error.what())));
        return false;
    }
    emitResult(result);
    return true;
}

bool ConnectionTest::testReachability(ReceiverInfo& receiver)
{
    const ResultRef result = makeResult(Stage::Discovery);
    mLog += QStringLiteral("<h3>Reachability</h3>");
    // This machine's server is the other end of every transfer test, so without it the chain ends
    // here.
    if (!mLocal.serverRunning) {
        result->details = tr("This machine's own server is not running.");
        emitResult(result);
        return false;
    }
    // Describes this machine as a receiver for ping and download: its address from the snapshot,
    // its ports and public key from its own server's answer.
    receiver = ReceiverInfo();
    receiver.addresses.push_back(mLocal.address.toStdString());
    zx::velmorant::APIResponse response;
    if (!mLocal.connection->getServerInfo(&response)) {
        result->details = tr("Could not read this machine's server information.");
        emitResult(result);
        return false;
    }
    const qv::JsonNode* receiverNode = response.returnValue.childByKey("receiver");
    readReceiverPorts(receiverNode, receiver.ports);
    response.returnValue.get("publicKey", receiver.publicKey);

    // Address "nas" with port 8080 gives "nas:8080".
    const QString key = QStringLiteral("%1:%2").arg(mLocation.mAddress).arg(mLocation.mApiControlPort);
    const Reachability reach = reachabilityOf(receiverNode, key, mLocation.mName, receiver.addresses.front());
    mLog += reach.report;
    result->details = reach.details;
    receiver.state = 1;
    // The stage passes whatever reachabilityOf() found; the finding itself is told in the details
    // and the log.
    result->passed = true;
    emitResult(result);
    return true;
}

bool ConnectionTest::skipWithoutPermission(Stage stage, uint64_t mask, const QString& text)
{
    // Every bit of the mask must be granted. With permissions 0x8006220 the download mask
    // 0x8006260 lacks bit 0x40, so the test is skipped.
    if ((mServerDetails.permissions & mask) == mask)
        return false;
    const ResultRef result = makeResult(stage);
    // A skipped test counts as passed, so a missing permission does not look like a fault of the
    // connection. Returning true tells the caller to stop there.
    result->passed = true;
    result->skipped = true;
    result->details = text;
    emitResult(result);
    return true;
}

bool ConnectionTest::failWithResponse(const ResultRef& result, const zx::velmorant::APIResponse& response)
{
    mLog += esc(response.message);
    result->passed = false;
    result->details = QString::fromStdString(response.message);
    emitResult(result);
    return false;
}

// Upload and download are the same transfer with the roles exchanged: the sender is the side whose
// API is passed, and the credentials are those for logging in at the receiver.
bool ConnectionTest::runTransferTest(zx::velmorant::API& sender, const LoginCredentials& credentials,
                                     const ReceiverInfo& receiver)
{
    return mTransfers.runTransferTest(sender, credentials, receiver);
}

bool ConnectionTest::testPing(zx::velmorant::API& api, const ReceiverInfo& receiver)
{
    if (skipWithoutPermission(Stage::Ping, kPingMask, tr("Not permitted to run ping test.")))
        return true;
    const ResultRef result = makeResult(Stage::Ping);
    mLog += QStringLiteral("<h3>Ping</h3>");
    // The helper writes its finding straight into the details, so they are complete before the
    // result is emitted.
    result->passed = mTransfers.ping(api, receiver, &result->details);
    emitResult(result);
    return result->passed;
}

bool ConnectionTest::testUpload()
{
    if (skipWithoutPermission(Stage::Upload, kUploadMask, tr("Not permitted to run upload test.")))
        return true;
    const ResultRef result = makeResult(Stage::Upload);
    mLog += QStringLiteral("<h3>Upload</h3>");
    // Here the tested server is the receiver, so its address, ports and key are used instead of
    // this machine's.
    ReceiverInfo tested;
    tested.addresses.push_back(mLocation.mAddress.toStdString());
    tested.ports = mServerDetails.receiverPorts;
    tested.publicKey = mServerDetails.publicKey;
    // This machine's server does the sending; when it is not running, nothing is transferred.
    if (mLocal.serverRunning)
        result->passed = runTransferTest(*mLocal.connection, mLocation.credentials(), tested);
    result->details = tr("Upload test: %1").arg(result->passed ? QStringLiteral("pass") : QStringLiteral("fail"));
    if (!result->passed)
        result->details += tr(" (see log for details)");
    emitResult(result);
    return result->passed;
}

bool ConnectionTest::makeDownloadLogin(const QString& folder, LoginCredentials& login, std::string& token)
{
    zx::velmorant::APIResponse response;
    const std::string path = folder.toStdString();
    const std::string description = "Connection test";
    const uint32_t seconds = kDownloadTokenSeconds;
    const uint64_t permissions = kDownloadTokenPermissions;
    // The parts are tried in order: the call, then reading the token, then that it is not empty.
    // If one fails, the download is not attempted.
    if (!mLocal.connection->createAPIToken(&path, nullptr, &seconds, &description, &permissions, &response)
        || !response.returnValue.get("token", token) || token.empty()) {
        mLog += QStringLiteral("Could not make a login for this machine's server: %1").arg(esc(response.message));
        return false;
    }
    // In a token login the token stands in the user name's place, and no password goes with it.
    login = LoginCredentials(true, token, std::string(), QByteArray());
    return true;
}

void ConnectionTest::dropDownloadLogin(const std::string& token)
{
    try {
        // An exception here is only logged and does not change the test's result, as the token
        // expires after 600 seconds anyway.
        mLocal.connection->deleteAPIToken(token);
    } catch (const std::exception& error) {
        LOG_INFO("Connection test: removing the download login failed: %s", error.what());
    }
}

// As a transfer start decides it: this machine is reached at 127.0.0.1 only, the tested server is
// another server, reached elsewhere.
bool ConnectionTest::downloadIsReverseDial(const ReceiverInfo& receiver) const
{
    // Equal public keys mean that the tested server is this machine's own. Without a key of its
    // own the two cannot be told apart, and the answer is no.
    return mLocal.address == QStringLiteral("127.0.0.1") && mApi.peerAddress().hostText() != "127.0.0.1"
        && !receiver.publicKey.empty() && receiver.publicKey != mServerDetails.publicKey;
}

bool ConnectionTest::testDownload(const ReceiverInfo& receiver)
{
    if (skipWithoutPermission(Stage::Download, kDownloadMask, tr("Not permitted to run download test.")))
        return true;
    // Looked at after the permissions, so a missing permission is the reason given when both
    // apply.
    if (!mDownloadSkipReason.isEmpty()) {
        const ResultRef result = makeResult(Stage::Download);
        result->passed = true;
        result->skipped = true;
        result->details = mDownloadSkipReason;
        emitResult(result);
        return true;
    }
    const ResultRef result = makeResult(Stage::Download);
    mLog += QStringLiteral("<h3>Download</h3>");
    // The tested server logs in to this machine's server with a short-lived token that may only
    // receive into an empty folder of its own, never with the Local account's password.
    QTemporaryDir scope(QDir::tempPath() + QStringLiteral("/velmorant-connection-test-XXXXXX"));
    LoginCredentials login;
    std::string token;
    // The token is made last, once the server is known to run and the folder exists, so the other
    // cases leave no token to remove. The folder is deleted when this method returns, after the
    // transfer has ended.
    if (mLocal.serverRunning && scope.isValid() && makeDownloadLogin(scope.path(), login, token)) {
        // The bytes take the path a real download to this machine takes.
        if (downloadIsReverseDial(receiver))
            mTransfers.setReverseDial(reverseDialNotRegisteredText(mLocal.address, mLocation.mName));
        result->passed = runTransferTest(mApi, login, receiver);
        // Cleared again so that the text applies to this transfer alone.
        mTransfers.setReverseDial(QString());
        // Must come before the wipe, which destroys the text needed to name the token.
        dropDownloadLogin(token);
        qv::secureWipeString(token);
    }
    // arg() fills the lowest-numbered marker it finds, so a lone %2 is replaced just as %1 would
    // be.
    result->details = tr("Download test: %2").arg(result->passed ? QStringLiteral("pass") : QStringLiteral("fail"));
    if (!result->passed)
        result->details += tr(" (see log for details)");
    emitResult(result);
    return result->passed;
}
