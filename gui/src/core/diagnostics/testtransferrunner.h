#pragma once

#include "core/diagnostics/receiverinfo.h"
#include "core/values/logincredentials.h"

#include <QString>

#include <functional>
#include <map>
#include <string>

namespace zx::velmorant {
class API;
struct APIResponse;
} // namespace zx::velmorant
class TestTransferCleanup;

// The data-path half of the connection test: the ping and the test transfers between two
// servers. It appends its lines to the test's report; every value from a server is escaped.
class TestTransferRunner {
public:
    // interrupted tells whether the test was asked to stop.
    TestTransferRunner(QString& report, std::function<bool()> interrupted);

    // How long the ping's status may stay pending, and the pause between two polls.
    void setPingLimits(int timeLimitMs, int pollIntervalMs);

    // Lets sender ping the receiver's first address and port. True when it answered; otherwise
    // *details holds the reason (the report holds it too).
    bool ping(zx::velmorant::API& sender, const ReceiverInfo& receiver, QString* details);

    // One test transfer of a generated 256 KiB file per receiver port, each removed again
    // afterwards. True when every one completed; a receiver without a port fails.
    bool runTransferTest(zx::velmorant::API& sender, const LoginCredentials& credentials,
                         const ReceiverInfo& receiver);

    // The transfers of the next runTransferTest go by reverse dial, as a download to this machine
    // from that sender does: the destination has no address and names the receiver by its key,
    // and it is used only once the receiver's registration at the sender is live. Otherwise the
    // test fails with notRegisteredText. An empty text goes back to dialling the address.
    void setReverseDial(const QString& notRegisteredText);

    static std::map<std::string, std::string> makeTestTransferUserData();

private:
    bool createDestination(TestTransferCleanup& cleanup, const ReceiverInfo& receiver, uint16_t port,
                           zx::velmorant::APIResponse& response);
    bool waitForRegistration(TestTransferCleanup& cleanup, zx::velmorant::APIResponse& response);
    bool runOneTransfer(TestTransferCleanup& cleanup, const LoginCredentials& credentials,
                        const ReceiverInfo& receiver, uint16_t port);
    bool fail(const zx::velmorant::APIResponse& response);
    bool pollPing(zx::velmorant::API& sender, uint64_t requestId, QString* details);

    QString& mReport;
    std::function<bool()> mInterrupted;
    int mPingTimeLimitMs = 30000;
    int mPingPollIntervalMs = 200;
    QString mReverseDialText;
};
