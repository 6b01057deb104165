/*
 * Runs the connection test's ping and test transfers through the sending server's API, adding the
 * outcome to the report as HTML. Both paths first call createDestination, which in reverse-dial
 * mode also waits for the receiver to register. ping then schedules a request and polls it, while
 * runTransferTest sends one file per receiver port. Ids go into a TestTransferCleanup as they
 * arrive, so leaving a scope early still removes what was made. The reverse-dial text and the ping
 * limits must be set before a run to take effect.
 */
#include "core/diagnostics/testtransferrunner.h"

#include "core/diagnostics/testtransfercleanup.h"

#include "apiclient/API.h"
#include "arch/Secret.h"
#include "arch/TextUtil.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t kTestFileSize = 262144;
constexpr int32_t kPingCount = 3;
constexpr float kTransferTimeoutSeconds = 45;
// As a transfer start waits for the receiver's registration: 10 polls, 500 ms apart.
constexpr int kRegistrationPolls = 10;
// With 10 polls this bounds the pauses at 5 seconds; the time the requests take comes on top.
constexpr unsigned long kRegistrationPollMs = 500;

QString esc(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped();
}

// A missing key gives an empty string, which callers treat as no id or as a status that is not
// "complete".
std::string returnedText(const zx::velmorant::APIResponse& response, const char* key)
{
    std::string value;
    response.returnValue.get(key, value);
    return value;
}

// Describes a single file entry of kTestFileSize bytes. The source and destination names are drawn
// separately, so neither can be worked out from the other.
zx::velmorant::FileDestMappingRef makeTestFile()
{
    zx::velmorant::FileSrcData source;
    source.src = zx::velmorant::RemotePath("/" + randomLetters());
    const std::string destination = "/" + randomLetters();
    source.flags = zx::velmorant::FileSrcData::File;
    source.size = kTestFileSize;
    auto mapping = std::make_shared<zx::velmorant::FileDestMapping>();
    (*mapping)[zx::velmorant::RemotePath(destination)] = source;
    return mapping;
}

// The member pointer chooses which id to list, so one function serves the destination, manifest
// and transfer lines.
QString joinedIds(const std::vector<TestTransferCleanup>& records, std::string TestTransferCleanup::*field)
{
    QStringList ids;
    for (const TestTransferCleanup& record : records)
        ids << esc(record.*field);
    return ids.join(QStringLiteral(", "));
}

} // namespace

TestTransferRunner::TestTransferRunner(QString& report, std::function<bool()> interrupted)
    : mReport(report), mInterrupted(std::move(interrupted))
{
}

void TestTransferRunner::setPingLimits(int timeLimitMs, int pollIntervalMs)
{
    mPingTimeLimitMs = timeLimitMs;
    mPingPollIntervalMs = pollIntervalMs;
}

std::map<std::string, std::string> TestTransferRunner::makeTestTransferUserData()
{
    return {{"connectionTest", "1"}, {"transferOrigin", "1"}};
}

// Returns false so that a caller can report and leave in one statement. It adds no line break
// after the message.
bool TestTransferRunner::fail(const zx::velmorant::APIResponse& response)
{
    mReport += esc(response.message);
    return false;
}

// The text is also the switch: a non-empty one asks for reverse dial, and it becomes the error
// message if the receiver does not register in time.
void TestTransferRunner::setReverseDial(const QString& notRegisteredText)
{
    mReverseDialText = notRegisteredText;
}

// Creates the destination and, for reverse dial, waits until it can be used. Reverse dial needs
// the receiver's public key; without one the first address is dialled directly, so addresses must
// not be empty. Both callers check that beforehand. On false, response holds the message to show.
bool TestTransferRunner::createDestination(TestTransferCleanup& cleanup, const ReceiverInfo& receiver, uint16_t port,
                                           zx::velmorant::APIResponse& response)
{
    const bool exclusive = true;
    const bool permanent = false;
    const bool authenticate = true;
    const bool withKey = !receiver.publicKey.empty();
    const bool reverse = !mReverseDialText.isEmpty() && withKey;
    const std::string address = reverse ? std::string() : receiver.addresses.front();
    // The authenticate flag and the key are passed together or both left null.
    if (!cleanup.api.sendCreateDestination(address, nullptr, &port, withKey ? &authenticate : nullptr,
                                           withKey ? &receiver.publicKey : nullptr, &exclusive, &permanent, &response))
        return false;
    // Stored before the wait, so that a destination whose receiver never registers is still
    // removed by cleanup.
    cleanup.destinationId = returnedText(response, "destinationId");
    return !reverse || waitForRegistration(cleanup, response);
}

// Polls the destination until the sender reports the receiver registered, within the same bound
// as a transfer start.
bool TestTransferRunner::waitForRegistration(TestTransferCleanup& cleanup, zx::velmorant::APIResponse& response)
{
    bool registered = false;
    // The answer to the create call may already report the registration, in which case there is no
    // pause at all.
    response.returnValue.get("receiverRegistered", registered);
    for (int polls = 0; !registered && polls < kRegistrationPolls && !mInterrupted(); ++polls) {
        QThread::msleep(kRegistrationPollMs);
        if (!cleanup.api.sendGetDestination(cleanup.destinationId, &response))
            return false;
        response.returnValue.get("receiverRegistered", registered);
    }
    // Reached with registered false when the polls run out or the test is asked to stop. The last
    // reply was a successful one, so its message is replaced by the explanation.
    if (!registered)
        response.message = mReverseDialText.toStdString();
    return registered;
}

// Gives the outcome twice: plain text in details for the caller and escaped text in the report.
// Exceptions from the calls end here as a failed ping.
bool TestTransferRunner::ping(zx::velmorant::API& sender, const ReceiverInfo& receiver, QString* details)
{
    if (receiver.addresses.empty() || receiver.ports.empty()) {
        *details = QObject::tr("This machine's server reports no receiver port to ping.");
        mReport += details->toHtmlEscaped() + QStringLiteral("<br>");
        return false;
    }
    mReport += QStringLiteral("ping %1:%2...").arg(esc(receiver.addresses.front())).arg(receiver.ports.front());
    try {
        TestTransferCleanup cleanup(sender);
        zx::velmorant::APIResponse response;
        uint64_t requestId = 0;
        // The second call runs only if the first succeeded, so response holds the message of the
        // one that failed.
        if (!createDestination(cleanup, receiver, receiver.ports.front(), response)
            || !sender.sendSchedulePingAsync(cleanup.destinationId, kPingCount, requestId, &response)) {
            *details = QString::fromStdString(response.message);
            return fail(response);
        }
        // The result is worked out before cleanup is destroyed, so the destination exists for as
        // long as the ping is polled.
        return pollPing(sender, requestId, details);
    } catch (const std::exception& error) {
        *details = QString::fromStdString(error.what());
        mReport += details->toHtmlEscaped() + QStringLiteral("<br>");
        return false;
    }
}

// Asks for the ping's status until it is done, pausing between polls; gives up after the time
// limit and when the test is asked to stop.
bool TestTransferRunner::pollPing(zx::velmorant::API& sender, uint64_t requestId, QString* details)
{
    QElapsedTimer clock;
    clock.start();
    // The status is read before the stop request and the time limit are looked at, so there is at
    // least one poll and a finished ping counts even when the limit has passed. With a limit of
    // 1000 ms, a 300 ms interval and instant replies, polls fall at 0, 300, 600, 900 and 1200 ms,
    // and the last one gives up.
    for (;;) {
        zx::velmorant::APIResponse response;
        if (!sender.getRequestStatus(requestId, &response)) {
            *details = QString::fromStdString(response.message);
            return fail(response);
        }
        const std::string status = returnedText(response, "status");
        if (status == "complete") {
            *details = QObject::tr("Received response from remote server.");
            mReport += QStringLiteral("success!<br>");
            return true;
        }
        if (status == "error") {
            // The status names no reason; the request's own result does.
            sender.getRequestResult(requestId, &response);
            // Keeps the details and the report from ending up without a reason when the result
            // carries no message.
            if (response.message.empty())
                response.message = QObject::tr("The ping failed.").toStdString();
            *details = QString::fromStdString(response.message);
            return fail(response);
        }
        if (mInterrupted()) {
            *details = QObject::tr("Ping cancelled.");
            mReport += details->toHtmlEscaped() + QStringLiteral("<br>");
            return false;
        }
        if (clock.elapsed() >= mPingTimeLimitMs) {
            *details = QObject::tr("Ping timed out.");
            mReport += details->toHtmlEscaped() + QStringLiteral("<br>");
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(mPingPollIntervalMs));
    }
}

// Takes one port through destination, manifest and transfer, in that order, since the transfer
// needs the other two ids. Each id is stored in cleanup before the next request, so a failure at
// any step leaves a record of what has to be removed. One response is reused, so an id must be
// read before the next call.
bool TestTransferRunner::runOneTransfer(TestTransferCleanup& cleanup, const LoginCredentials& credentials,
                                        const ReceiverInfo& receiver, uint16_t port)
{
    zx::velmorant::API& sender = cleanup.api;
    zx::velmorant::APIResponse response;
    if (!createDestination(cleanup, receiver, port, response))
        return fail(response);
    if (!sender.sendCreateManifest(makeTestFile(), nullptr, &response))
        return fail(response);
    cleanup.manifestId = returnedText(response, "manifestId");
    // The manifest is created by one request and finished by the server afterwards, so the
    // transfer is not created until this wait succeeds.
    if (!sender.sendWaitForManifest(cleanup.manifestId, &response))
        return fail(response);

    const std::string& userName = credentials.user();
    // In token mode the user name is also passed as the argument after it; otherwise that argument
    // is null.
    const bool tokenMode = credentials.tokenAuth();
    // A modifiable copy, because it is overwritten after the call.
    std::string password = credentials.plainPassword();
    const uint32_t flags = 0;
    const uint32_t checkpoint = 0;
    const float timeout = kTransferTimeoutSeconds;
    const std::map<std::string, std::string> userData = makeTestTransferUserData();
    const bool created = sender.sendCreateTransfer(cleanup.destinationId, cleanup.manifestId, nullptr, nullptr, &flags,
                                                   &checkpoint, &userName, tokenMode ? &userName : nullptr, &password,
                                                   nullptr, &timeout, &userData, &response);
    // Comes before the test of created, so the copy is wiped on the failure return too and is not
    // kept during the wait for the transfer.
    qv::secureWipeString(password);
    if (!created)
        return fail(response);
    cleanup.transferId = returnedText(response, "transferId");
    if (!sender.sendWaitForTransfer(cleanup.transferId, &response))
        return fail(response);
    const std::string status = returnedText(response, "status");
    // A successful wait says only that the request was answered. The transfer passes only with the
    // status "complete".
    if (status != "complete") {
        mReport += QStringLiteral("Transfer failed. Status: %1; %2")
                       .arg(esc(status), esc(returnedText(response, "errorMessage")));
        return false;
    }
    return true;
}

// Sends one test transfer to each receiver port in turn and stops at the first failure. The id
// lines are written only after every port has passed.
bool TestTransferRunner::runTransferTest(zx::velmorant::API& sender, const LoginCredentials& credentials,
                                         const ReceiverInfo& receiver)
{
    // Nothing to send to is not a pass: the data path was never tried.
    if (receiver.addresses.empty() || receiver.ports.empty()) {
        mReport += QObject::tr("The receiving server reports no receiver port, so no test transfer was sent.")
                       .toHtmlEscaped();
        return false;
    }
    // Declared outside the try block, so the records of earlier ports last until the function
    // returns. On success their ids are therefore listed before the destructors remove the
    // objects.
    std::vector<TestTransferCleanup> finished;
    try {
        for (const uint16_t port : receiver.ports) {
            // A fresh record per port. If the transfer fails or throws, its destructor removes
            // whatever that port had created so far.
            TestTransferCleanup current(sender);
            if (!runOneTransfer(current, credentials, receiver, port))
                return false;
            // Moving empties the ids in current, so its destructor at the end of this round
            // removes nothing and the record in finished takes over.
            finished.push_back(std::move(current));
        }
    } catch (const std::exception& error) {
        mReport += QStringLiteral("failed: '%1'").arg(esc(error.what()));
        return false;
    }
    mReport += QStringLiteral("destinationId(s): %1<br>").arg(joinedIds(finished, &TestTransferCleanup::destinationId));
    mReport += QStringLiteral("manifestId(s): %1<br>").arg(joinedIds(finished, &TestTransferCleanup::manifestId));
    mReport += QStringLiteral("transferId(s): %1<br>").arg(joinedIds(finished, &TestTransferCleanup::transferId));
    mReport += QStringLiteral("Transfer finished.");
    return true;
}
