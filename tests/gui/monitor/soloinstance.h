#pragma once

#include "server/transfertestpair.h"
#include "support/standinserver.h"

#include "apiclient/API.h"
#include "support/waitfor.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace monitor_test {

// One stand-in instance on 127.0.0.1 serving a root "data", with the admin user logged in, that
// sends its transfers to its own receive port.
class SoloInstance {
public:
    explicit SoloInstance(std::vector<std::string> arguments = {}, int logLevel = 3);

    bool ready() const { return mApi != nullptr; }
    test_support::StandInServer& server() { return *mServer; }
    zx::velmorant::API& api() { return *mApi; }

    // A generated file of that many bytes sent at most at rateKbps (0: no cap) to this instance
    // by the user; the transfer's id, or empty with the reason in *error. Each user's destination
    // and manifest are made once and shared by the user's later transfers.
    std::string startTransfer(uint64_t bytes, double rateKbps, std::string* error,
                              const test_support::StandInUser& user = test_support::adminUser());
    bool suspend(const std::string& transferId);
    // Whether the server's log has a line naming that command.
    bool logged(const std::string& command) const;

private:
    transfer_test::TempFolder mRoot;
    std::unique_ptr<test_support::StandInServer> mServer;
    struct Sender {
        zx::velmorant::SharedApi api;
        std::string destinationId;
        std::string manifestId;
        uint64_t manifestBytes = 0;
    };
    Sender* senderFor(const test_support::StandInUser& user, std::string* error);

    zx::velmorant::SharedApi mApi;
    uint16_t mReceiverPort = 0;
    std::map<std::string, Sender> mSenders;
};

} // namespace monitor_test
