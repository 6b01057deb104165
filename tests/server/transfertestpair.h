#pragma once

#include "support/standinserver.h"

#include "apiclient/API.h"
#include "apiclient/FileSrcData.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace transfer_test {

// A temporary folder, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
};

// What a test sets on one transfer; everything else as the client's start sends it.
struct TransferRequest {
    zx::velmorant::FileDestMappingRef mappings = std::make_shared<zx::velmorant::FileDestMapping>();
    std::optional<std::string> destinationPath;
    std::optional<uint32_t> flags;
    std::string password; // empty: the receiving user's right one
    double destinationRateKbps = 0;
    // Where the destination points instead of the receiver's data port (a relay), when set.
    std::string destinationAddress;
    uint16_t destinationPort = 0;
    // Sends this manifest again instead of making one from the mappings, as a re-send does.
    std::string manifestId;
    // Added to the user data the client's start sends.
    std::map<std::string, std::string> userData;
};

// What a test changes on the two instances.
struct PairOptions {
    std::vector<std::string> senderArguments;
    std::vector<std::string> receiverArguments;
    int senderLogLevel = 3;
    // The sender is started as an embedded server is, with a connection the test takes.
    bool senderInheritsConnection = false;
    // The receiver is this machine's own server (on 127.0.0.1) and the sender one it cannot dial
    // (on 127.0.0.2, TLS): the two are paired and destinations carry no address, so the receiver
    // dials in over its registration.
    bool reverseDial = false;
    // The receiver's address instead of the one above, when set: 127.0.0.3 makes a reverse pair's
    // receiver reachable by address too, with TLS both ways.
    std::string receiverAddress;
    // The receiver's users, when not the usual two.
    std::vector<test_support::StandInUser> receiverUsers;
};

// Two running instances: a sender on 127.0.0.1 (plain) and a receiver on 127.0.0.2 (TLS), each
// serving one root "data" of its own, and the admin user logged in on both. With reverseDial the
// addresses swap and the pair waits until the receiver's registration at the sender is live.
class TransferPair {
public:
    explicit TransferPair(const PairOptions& options = {});

    test_support::StandInServer& sender() { return *mSender; }
    test_support::StandInServer& receiver() { return *mReceiver; }
    zx::velmorant::API& senderApi() { return *mSenderApi; }
    zx::velmorant::API& receiverApi() { return *mReceiverApi; }
    const std::string& senderRoot() const { return mSenderRoot.path(); }
    const std::string& receiverRoot() const { return mReceiverRoot.path(); }
    bool ready() const { return mSenderApi && mReceiverApi; }

    // Destination, manifest and transfer on the sender, as the client's start does it; the new
    // transfer id, or empty with the reason in *error.
    std::string start(const TransferRequest& request, std::string* error);

    // A new login on the sender, after its connections were dropped.
    bool reconnectSender();
    // Starts the sender again on its state folder and port (after it was stopped or killed) with
    // arguments added, and logs in to it.
    bool restartSender(const std::vector<std::string>& arguments = {});
    // Pairing as the client does it: the sender authorises the receiver's key, the receiver
    // registers with the sender's address.
    bool authorizeReceiver();
    bool revokeReceiver();
    bool addRegistration();
    bool removeRegistration();
    // The receiver's own report of its registration at the sender ("getServerInfo").
    bool registered();
    // Polls until registered() is wanted; false on a time-out.
    bool waitForRegistration(bool wanted, int timeoutMs);
    const std::string& receiverKey() const { return mReceiverKey; }
    uint16_t receiverPort() const { return mReceiverPort; }
    // The destination the client makes for the receiver (no address for a reverse dial); its id,
    // or empty with *error. receiverRegistered tells what the sender answered.
    std::string createDestination(std::string* error, bool* receiverRegistered = nullptr,
                                  double rateKbps = 0);

    // The sender's item of the transfer ("send.getTransfer").
    zx::velmorant::APIResponse sendItem(const std::string& transferId, bool withFlags = false);
    // The receiver's item of the transfer in "recv.getTransfersAsync", empty when not listed.
    std::optional<zx::velmorant::APIResponse> recvItem(const std::string& transferId);
    // Polls the sender until the transfer has ended: "complete", or "error: " and the message.
    std::string waitForEnd(const std::string& transferId, int timeoutMs);
    // Runs an asynchronous command and waits for its result.
    bool runAsync(const std::function<bool(zx::velmorant::API&, uint64_t&)>& command,
                  zx::velmorant::APIResponse* response = nullptr);

private:
    TempFolder mSenderRoot;
    TempFolder mReceiverRoot;
    // Earlier runs of a restarted sender; they go last, as they remove the shared state folder.
    std::vector<std::unique_ptr<test_support::StandInServer>> mEarlierSenders;
    std::unique_ptr<test_support::StandInServer> mSender;
    std::unique_ptr<test_support::StandInServer> mReceiver;
    std::vector<std::string> mSenderArguments;
    zx::velmorant::SharedApi mSenderApi;
    zx::velmorant::SharedApi mReceiverApi;
    std::string mReceiverKey;
    uint16_t mReceiverPort = 0;
    bool mReverseDial = false;
};

// One file of generated content (deterministic for a seed).
void writeFile(const std::string& path, uint64_t size, uint32_t seed);
// "sha1  ./relative/path" lines of every file below folder, computed by the sha1sum program.
std::string treeChecksums(const std::string& folder);
// A number of a transfer's reply; 0 when absent.
uint64_t number(const zx::velmorant::APIResponse& item, const char* key);
// Runs an asynchronous command on the sender to its end; a failure is a test failure.
bool runOnSender(TransferPair& pair, const std::function<bool(zx::velmorant::API&, uint64_t&)>& command);
// The relative paths of every folder below folder (empty ones included), from find.
std::string treeFolders(const std::string& folder);

} // namespace transfer_test
