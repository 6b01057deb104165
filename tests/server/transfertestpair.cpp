/*
 * Runs a sending and a receiving server on loopback addresses and drives transfers between them
 * for the tests. The TransferPair constructor starts both, logs in to each and reads the
 * receiver's key and port, which every later destination needs; if a step fails it leaves the
 * receiver's API unset, so a test checks ready() first. A transfer then goes from start(), which
 * returns once it is created, to waitForEnd(), which polls the sender for its outcome. Restarting
 * the sender replaces both its server object and its session. The free functions at the end make
 * test files and compare folder trees.
 */
#include "transfertestpair.h"

#include "apiclient/ServerInfo.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

using namespace zx::velmorant;
using test_support::StandInOptions;
using test_support::StandInServer;
using test_support::adminUser;

namespace transfer_test {

namespace {

// The root is served under the name "data", so "/data/x" in a request is the file x in that
// folder. Empty users keep the default ones of StandInOptions. A failed start marks the test as
// failed but does not leave it, so callers must check for null.
std::unique_ptr<StandInServer> startInstance(const std::string& address, const std::string& root,
                                             const std::vector<std::string>& arguments, int logLevel = 3,
                                             bool inheritsConnection = false, const std::string& stateDir = {},
                                             uint16_t apiPort = 0, const std::vector<test_support::StandInUser>& users = {})
{
    StandInOptions options;
    if (!users.empty())
        options.users = users;
    options.address = address;
    options.stateDir = stateDir;
    options.apiPort = apiPort;
    options.extraArguments = {"--root", "data=" + root};
    options.extraArguments.insert(options.extraArguments.end(), arguments.begin(), arguments.end());
    options.logLevel = logLevel;
    options.inheritedConnection = inheritsConnection;
    auto server = std::make_unique<StandInServer>(options);
    std::string error;
    if (!server->start(&error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return server;
}

SharedApi logIn(StandInServer& server)
{
    SharedApi api = server.connect();
    APIResponse response;
    if (!api->login(adminUser().name, adminUser().password, &response)) {
        ADD_FAILURE() << response.message;
        return nullptr;
    }
    return api;
}

// Returns standard output only and drops the exit status. An empty string can therefore also mean
// that the command could not be started.
std::string runCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    ::pclose(pipe);
    return output;
}

} // namespace

TempFolder::TempFolder()
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/velmorant-transfer-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    mPath = made ? made : "";
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    boost::system::error_code ignored;
    if (!mPath.empty())
        boost::filesystem::remove_all(mPath, ignored);
}

TransferPair::TransferPair(const PairOptions& options)
    : mSenderArguments(options.senderArguments), mReverseDial(options.reverseDial)
{
    mSender = startInstance(mReverseDial ? "127.0.0.2" : "127.0.0.1", mSenderRoot.path(), options.senderArguments,
                            options.senderLogLevel, options.senderInheritsConnection);
    // An address given in the options wins. Otherwise the receiver takes whichever of the two
    // loopback addresses the sender did not get.
    const std::string receiverAddress =
        !options.receiverAddress.empty() ? options.receiverAddress : mReverseDial ? "127.0.0.1" : "127.0.0.2";
    mReceiver = startInstance(receiverAddress, mReceiverRoot.path(), options.receiverArguments, 3, false, {}, 0,
                              options.receiverUsers);
    if (!mSender || !mReceiver)
        return;
    mSenderApi = logIn(*mSender);
    // Held in a local until its key and port are read, so that mReceiverApi is not set on a pair
    // that stopped halfway.
    SharedApi receiver = logIn(*mReceiver);
    if (!mSenderApi || !receiver)
        return;
    APIResponse response;
    EXPECT_TRUE(receiver->getServerInfo(&response)) << response.message;
    ServerInfo info;
    readServerInfo(response.returnValue, info);
    mReceiverKey = info.publicKey;
    mReceiverPort = info.receiverPort;
    EXPECT_NE(mReceiverPort, 0);
    mReceiverApi = receiver;
    // The order matters: the sender must accept the receiver's key before the receiver is told to
    // register. These helpers use mReceiverApi, so it is assigned just before and reset again if a
    // step fails.
    if (mReverseDial && !(authorizeReceiver() && addRegistration() && waitForRegistration(true, 20000))) {
        ADD_FAILURE() << "the receiver did not register with the sender";
        mReceiverApi.reset();
    }
}

bool TransferPair::reconnectSender()
{
    mSenderApi = logIn(*mSender);
    return mSenderApi != nullptr;
}

// Address, port, root and state folder stay the same, so the new process finds the old records and
// the receiver's registration still names it. The extra arguments hold for this run only, as
// mSenderArguments is not changed. The log level goes back to 3 and no connection is inherited,
// whatever the pair began with.
bool TransferPair::restartSender(const std::vector<std::string>& arguments)
{
    // The old process must let go of the port and the state folder before the new one takes them
    // over.
    mSender->stop();
    std::vector<std::string> all = mSenderArguments;
    all.insert(all.end(), arguments.begin(), arguments.end());
    auto again = startInstance(mSender->address(), mSenderRoot.path(), all, 3, false, mSender->stateDir(),
                               mSender->port());
    if (!again)
        return false;
    // The old server object is kept with the pair, not destroyed, while its successor works on the
    // same state folder.
    mEarlierSenders.push_back(std::move(mSender));
    mSender = std::move(again);
    return reconnectSender();
}

bool TransferPair::authorizeReceiver()
{
    APIResponse response;
    const bool done = mSenderApi->sendAuthorizeReverseReceiver(mReceiverKey, &response);
    EXPECT_TRUE(done) << response.message;
    return done;
}

bool TransferPair::revokeReceiver()
{
    APIResponse response;
    const bool done = mSenderApi->sendRevokeReverseReceiver(mReceiverKey, &response);
    EXPECT_TRUE(done) << response.message;
    return done;
}

bool TransferPair::addRegistration()
{
    APIResponse response;
    // The sender is named as "address:port", the same text that removeRegistration() sends and
    // registered() looks for.
    const bool done =
        mReceiverApi->recvAddRegistration(mSender->address() + ":" + std::to_string(mSender->port()), &response);
    EXPECT_TRUE(done) << response.message;
    return done;
}

bool TransferPair::removeRegistration()
{
    APIResponse response;
    const bool done =
        mReceiverApi->recvRemoveRegistration(mSender->address() + ":" + std::to_string(mSender->port()), &response);
    EXPECT_TRUE(done) << response.message;
    return done;
}

// True only if the sender's address is listed and marked as live. An entry that is listed but not
// live gives false, and so does a failed query, so waiting for false does not prove that the entry
// was removed.
bool TransferPair::registered()
{
    APIResponse response;
    if (!mReceiverApi->getServerInfo(&response))
        return false;
    const std::string address = mSender->address() + ":" + std::to_string(mSender->port());
    const qv::JsonNode* list = response.returnValue.childByPath("receiver/registrations");
    for (uint64_t i = 0; list && i < list->size(); ++i) {
        std::string listed;
        bool live = false;
        list->childAt(i).get("address", listed);
        list->childAt(i).get("registered", live);
        if (listed == address)
            return live;
    }
    return false;
}

bool TransferPair::waitForRegistration(bool wanted, int timeoutMs)
{
    // Only the sleeps are counted, not the time the queries take: 20000 ms means up to 400 queries
    // and may last longer. A timeout of 0 returns false without asking.
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (registered() == wanted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Returns an empty string on failure and writes the reason to error, which must not be null;
// receiverRegistered may be.
std::string TransferPair::createDestination(std::string* error, bool* receiverRegistered, double rateKbps)
{
    APIResponse response;
    const bool authenticate = true;
    const SendRate rate(rateKbps);
    // With reverse dialling the receiver connects to the sender, so no address is given and the
    // key alone tells which receiver is meant.
    const std::string address = mReverseDial ? std::string() : mReceiver->address();
    if (!mSenderApi->sendCreateDestination(address, rateKbps > 0 ? &rate : nullptr, &mReceiverPort, &authenticate,
                                           &mReceiverKey, nullptr, nullptr, &response)) {
        *error = "Failed to create destination: " + response.message;
        return std::string();
    }
    if (receiverRegistered)
        response.returnValue.get("receiverRegistered", *receiverRegistered);
    std::string destinationId;
    response.returnValue.get("destinationId", destinationId);
    return destinationId;
}

// Creates the destination, the manifest and the transfer in that order, as each call needs the ids
// from those before. The first failure sets error and returns an empty id.
std::string TransferPair::start(const TransferRequest& request, std::string* error)
{
    APIResponse response;
    const bool authenticate = true;
    const SendRate rate(request.destinationRateKbps);
    std::string destinationId;
    if (request.destinationAddress.empty() && !request.destinationPort) {
        destinationId = createDestination(error, nullptr, request.destinationRateKbps);
    } else {
        // Pointed elsewhere (a relay between the two).
        const std::string address =
            request.destinationAddress.empty() ? mReceiver->address() : request.destinationAddress;
        // Whichever half the request leaves out comes from the real receiver: with only a port
        // set, the address stays the receiver's. The key is the receiver's in either case, so a
        // relay has to lead to it.
        const uint16_t port = request.destinationPort ? request.destinationPort : mReceiverPort;
        if (mSenderApi->sendCreateDestination(address, request.destinationRateKbps > 0 ? &rate : nullptr, &port,
                                              &authenticate, &mReceiverKey, nullptr, nullptr, &response))
            response.returnValue.get("destinationId", destinationId);
        else
            *error = "Failed to create destination: " + response.message;
    }
    if (destinationId.empty())
        return std::string();
    std::string manifestId = request.manifestId;
    const CopyLinksFlags links = 1;
    if (manifestId.empty() && !mSenderApi->sendCreateManifest(request.mappings, &links, &response)) {
        *error = "Failed to create manifest: " + response.message;
        return std::string();
    }
    // For a reused manifest no create call was made, so the response does not hold a manifest's id
    // and must not be read for one.
    if (manifestId.empty())
        response.returnValue.get("manifestId", manifestId);
    if (!mSenderApi->sendWaitForManifest(manifestId, &response)) {
        *error = "Failed to process source files: " + response.message;
        return std::string();
    }
    const std::string urgency = "medium";
    const std::string user = adminUser().name;
    // The user is always the administrator; only the password can be replaced, which lets a test
    // send a wrong one.
    const std::string password = request.password.empty() ? adminUser().password : request.password;
    std::map<std::string, std::string> userData = {{"name", "test transfer"}, {"transferOrigin", "1"}};
    // insert() keeps entries that exist, so a request can add keys but cannot replace "name" or
    // "transferOrigin".
    userData.insert(request.userData.begin(), request.userData.end());
    const std::string* destinationPath = request.destinationPath ? &*request.destinationPath : nullptr;
    const uint32_t* flags = request.flags ? &*request.flags : nullptr;
    if (!mSenderApi->sendCreateTransfer(destinationId, manifestId, destinationPath, &urgency, flags, nullptr, &user,
                                        nullptr, &password, nullptr, nullptr, &userData, &response)) {
        *error = response.message;
        return std::string();
    }
    std::string transferId;
    response.returnValue.get("transferId", transferId);
    return transferId;
}

// A failed call is recorded as a test failure, yet the response is still returned, so a polling
// caller goes on and may record one failure per round.
APIResponse TransferPair::sendItem(const std::string& transferId, bool withFlags)
{
    APIResponse response;
    EXPECT_TRUE(mSenderApi->sendGetTransfer(transferId, withFlags ? &withFlags : nullptr, &response))
        << response.message;
    return response;
}

// The command starts a request and fills in its id; the result is then fetched by that id. If the
// command returns false, nothing is fetched and this function leaves the response as it was.
bool TransferPair::runAsync(const std::function<bool(API&, uint64_t&)>& command, APIResponse* response)
{
    uint64_t requestId = 0;
    if (!command(*mSenderApi, requestId))
        return false;
    return mSenderApi->getRequestResult(requestId, response);
}

// The receiver is asked for its whole list, which is searched for the id. A failed query records a
// test failure, while a transfer that is not listed gives nullopt quietly, so tests can check for
// absence.
std::optional<APIResponse> TransferPair::recvItem(const std::string& transferId)
{
    uint64_t requestId = 0;
    const bool withInfo = true;
    APIResponse response;
    if (!mReceiverApi->recvGetTransfersAsync(&withInfo, requestId, &response)
        || !mReceiverApi->getRequestResult(requestId, &response)) {
        ADD_FAILURE() << response.message;
        return std::nullopt;
    }
    const qv::JsonNode* transfers = response.returnValue.childByKey("transfers");
    if (!transfers || transfers->kind() != qv::JsonNode::Sequence)
        return std::nullopt;
    for (uint64_t i = 0; i < transfers->size(); ++i) {
        const qv::JsonNode& item = transfers->childAt(i);
        std::string id;
        if (const qv::JsonNode* info = item.childByKey("info"))
            info->get("transferId", id);
        if (id == transferId) {
            APIResponse found;
            // This response is built here and not by a call, so success is set by hand. The item
            // is copied because it belongs to the list response, which ends with this function.
            found.success = true;
            item.copyTo(found.returnValue);
            return found;
        }
    }
    return std::nullopt;
}

// Gives one string to compare: "complete", "error: " with the server's message, or "timed out in "
// with the last status seen. The deadline uses the steady clock, so a change of the system time
// does not move it.
std::string TransferPair::waitForEnd(const std::string& transferId, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string status;
    while (std::chrono::steady_clock::now() < deadline) {
        const APIResponse item = sendItem(transferId);
        item.returnValue.get("status", status);
        if (status == "complete")
            return status;
        if (status == "error") {
            std::string message;
            item.returnValue.get("errorMessage", message);
            return "error: " + message;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "timed out in " + status;
}

// The same size and seed give the same content, so a test can make a file again instead of keeping
// a copy.
void writeFile(const std::string& path, uint64_t size, uint32_t seed)
{
    std::mt19937_64 random(seed);
    std::ofstream file(path, std::ios::binary);
    std::vector<uint64_t> block(8192);
    uint64_t left = size;
    while (left > 0) {
        for (uint64_t& word : block)
            word = random();
        // A block is 8192 words of 8 bytes, 65536 in all. A size of 100000 is written as 65536 and
        // then 34464 bytes; a size of 0 leaves an empty file.
        const uint64_t piece = std::min<uint64_t>(left, block.size() * 8);
        file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(piece));
        left -= piece;
    }
}

std::string treeChecksums(const std::string& folder)
{
    // Paths are relative and sorted bytewise, so equal trees in different folders give equal text.
    // Null separators keep names with spaces whole, and -r stops sha1sum from running on an empty
    // tree. The folder's path must not contain a single quote.
    return runCommand("cd '" + folder + "' && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha1sum");
}

// Covers what treeChecksums() cannot show: folders without files in them.
std::string treeFolders(const std::string& folder)
{
    return runCommand("cd '" + folder + "' && find . -type d | LC_ALL=C sort");
}

uint64_t number(const zx::velmorant::APIResponse& item, const char* key)
{
    uint64_t value = 0;
    item.returnValue.get(key, value);
    return value;
}

// Adds a recorded test failure to runAsync(), for commands that are expected to succeed.
bool runOnSender(TransferPair& pair, const std::function<bool(zx::velmorant::API&, uint64_t&)>& command)
{
    zx::velmorant::APIResponse response;
    const bool ok = pair.runAsync(command, &response);
    EXPECT_TRUE(ok) << response.message;
    return ok;
}

} // namespace transfer_test
