/*
 * Keeps this server registered at one sending server from a thread of its own. run repeats session
 * with the pauses of the shared backoff; a session connects, checks the sender's key, pins it,
 * proves this server's key and then hands dial requests to the handler until the connection ends
 * or a stop is asked for. mMutex guards the stop flags, the sender's key and the connection in
 * use, through which requestStop interrupts a blocked call from another thread. The stop flags are
 * never cleared, so a keeper serves for one start.
 */
#include "server/transfer/registrationkeeper.h"

#include "server/cutforlog.h"
#include "server/serverstate.h"
#include "server/transfer/dialmessages.h"
#include "server/transfer/keyproof.h"

#include "apiclient/API.h"
#include "apiclient/ApiRequest.h"
#include "arch/JsonWriter.h"
#include "arch/Logger.h"

#include <algorithm>
#include <utility>

using zx::velmorant::API;
using zx::velmorant::APIResponse;

namespace {

constexpr int kKeepAliveSeconds = 20;
constexpr uint16_t kDefaultPort = 8886;

// host and port of "host:port" (the port 8886 when none is written); false when malformed.
bool splitAddress(const std::string& address, std::string* host, uint16_t* port)
{
    // The last colon separates the port. Without one, substr takes the whole address as the host.
    const size_t colon = address.rfind(':');
    *host = address.substr(0, colon);
    *port = kDefaultPort;
    if (colon == std::string::npos)
        return !host->empty();
    const std::string digits = address.substr(colon + 1);
    // The limit of five digits keeps the number far below what std::stoul can hold, so it cannot
    // throw here.
    if (host->empty() || digits.empty() || digits.size() > 5
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const unsigned long value = std::stoul(digits);
    *port = static_cast<uint16_t>(value);
    // The range is tested on the value before its cast: 70000 is stored as 4464, but the result is
    // false.
    return value >= 1 && value <= 65535;
}

std::string request(const char* command, const std::vector<std::pair<const char*, std::string>>& parameters = {})
{
    JsonWriter writer;
    zx::velmorant::beginRequest(writer, command, false);
    for (const auto& [key, value] : parameters) {
        writer.Key(key);
        writer.String(value);
    }
    return zx::velmorant::finishRequest(writer);
}

} // namespace

RegistrationKeeper::RegistrationKeeper(ServerState& server, RegistrationBackoff& backoff, std::string address,
                                       DialHandler onDial)
    : mServer(server), mBackoff(backoff), mAddress(std::move(address)), mOnDial(std::move(onDial))
{
}

// The thread works on this object and has to end before the members go. Stopping without withdraw
// also cuts short a withdrawal still under way, so an owner who wants it completed must wait for
// finished or join first.
RegistrationKeeper::~RegistrationKeeper()
{
    requestStop(false);
    join();
}

void RegistrationKeeper::start()
{
    mThread = std::thread(&RegistrationKeeper::run, this);
}

// May be called again: a stop without withdraw after one with it sets mAborting, which overrides
// the withdrawal.
void RegistrationKeeper::requestStop(bool withdraw)
{
    std::shared_ptr<API> api;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        if (withdraw)
            mWithdraw = true;
        else
            mAborting = true;
        // The copy keeps the connection alive for interrupt, which runs outside the lock, even if
        // session drops mApi meanwhile.
        api = mApi;
    }
    mStopChanged.notify_all();
    if (api)
        api->interrupt();
}

void RegistrationKeeper::join()
{
    if (mThread.joinable())
        mThread.join();
}

bool RegistrationKeeper::stopping() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mStopping;
}

bool RegistrationKeeper::pause(std::chrono::milliseconds delay)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The flag is tested before any waiting, so even a zero delay returns false once a stop was
    // asked for.
    return !mStopChanged.wait_for(lock, delay, [this] { return mStopping; });
}

void RegistrationKeeper::run()
{
    std::string lastError;
    // The pause of an earlier registration of this address holds for this one too.
    while (pause(mBackoff.waitFor(mAddress))) {
        std::string error;
        const bool hadRegistered = session(Mode::Keep, &error);
        // Told about each attempt, also one that a stop cut short, so the next keeper for this
        // address starts from the right pause.
        mBackoff.attempted(mAddress, hadRegistered);
        // Leaves before the log line, since an error caused by the stop itself is of no interest.
        if (stopping())
            break;
        // The same error in a row is logged once, not at each attempt.
        if (error != lastError)
            LOG_WARNING("Registration with %s: %s Trying again.", mAddress.c_str(), error.c_str());
        lastError = error;
    }
    bool withdraw = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // An empty mSenderKey means that no session got as far as accepting the sender's key, so
        // there is no registration to take back.
        withdraw = mWithdraw && !mAborting && !mSenderKey.empty();
    }
    std::string error;
    if (withdraw && !session(Mode::Withdraw, &error))
        LOG_WARNING("Could not withdraw the registration with %s: %s", mAddress.c_str(), error.c_str());
    // Set last, so that a join after finished() returns true has next to nothing left to wait for.
    mFinished = true;
}

bool RegistrationKeeper::session(Mode mode, std::string* error)
{
    auto api = zx::velmorant::makeSharedApi();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Testing the flags and publishing mApi under one lock leaves no gap: a stop is either
        // seen here or finds the connection to interrupt. A withdrawal runs with mStopping already
        // set, so only mAborting can prevent it.
        if (mode == Mode::Keep ? mStopping : mAborting)
            return false;
        mApi = api;
    }
    // Declared outside the try block, so that a connection that breaks with an exception after
    // registering still returns true and run restarts the pause at its first step.
    bool registered = false;
    try {
        std::string binding;
        std::string senderKey;
        std::string senderNonce;
        uint16_t dataPort = 0;
        // The order matters, as each step fills in what later ones use: the binding goes into both
        // proofs, and the sender's nonce into this server's own. This server proves its key only
        // after the sender's has been checked and pinned.
        if (connect(*api, error) && api->channelBinding(&binding)
            && checkSender(*api, binding, &senderKey, &senderNonce, error) && pinSenderKey(mode, senderKey, error)
            && proveReceiver(*api, binding, senderNonce, &dataPort, error)) {
            registered = true;
            if (mode == Mode::Withdraw) {
                APIResponse response;
                if (!api->call(request("send.unregisterReverseReceiver"), &response))
                    *error = cutForLog(response.message);
            } else {
                mRegistered = true;
                LOG_INFO("Registered with %s: that server can now reach this one by reverse dial.", mAddress.c_str());
                awaitDials(*api, senderKey, dataPort, error);
            }
        } else if (error->empty()) {
            *error = "The connection has no channel binding to prove this server's key on.";
        }
    } catch (const zx::velmorant::APIError& e) {
        *error = e.what();
    }
    mRegistered = false;
    api->disconnect();
    // requestStop may be copying mApi on another thread, so it is reset under the lock.
    std::lock_guard<std::mutex> lock(mMutex);
    mApi.reset();
    return registered;
}

bool RegistrationKeeper::connect(API& api, std::string* error)
{
    std::string host;
    uint16_t port = 0;
    zx::NetAddress target;
    std::string resolveError;
    if (!splitAddress(mAddress, &host, &port)) {
        *error = "The address is not of the form host:port.";
        return false;
    }
    if (!mServer.resolver().resolve(host, port, &target, &resolveError)) {
        *error = "Cannot resolve the address: " + resolveError;
        return false;
    }
    // The sender's identity is checked by its key proof below, against the key it proved the
    // first time; there is no certificate to pin before that.
    api.connect(target.hostText(), target.port(), kKeepAliveSeconds, std::string(),
                zx::velmorant::CertificateCheck::Skip);
    return true;
}

bool RegistrationKeeper::checkSender(API& api, const std::string& binding, std::string* senderKey,
                                     std::string* senderNonce, std::string* error)
{
    // A new nonce for each connection means that a signature given for an earlier one does not
    // fit.
    const std::string nonce = makeNonce();
    APIResponse response;
    if (nonce.empty() || !api.call(request("send.reverseChallenge", {{"nonce", nonce}}), &response)) {
        *error = "The server refused to register this one: " + cutForLog(response.message);
        return false;
    }
    const SenderProof proof = readSenderProof(response.returnValue);
    *senderKey = proof.publicKey;
    *senderNonce = proof.nonce;
    std::string certificate;
    // Where the connection shows a certificate, it must carry the key the sender proved. Without
    // one the signature over both nonces and the binding decides alone.
    const bool tls = api.peerCertificatePem(&certificate) && !certificate.empty();
    if (!verifyIdentityProof(*senderKey, nonce, *senderNonce, binding, proof.signature, ProofPurpose::RegistrationSender)
        || (tls && !certificateHasKey(certificate, *senderKey))) {
        *error = "The server could not prove that it holds the key it names.";
        return false;
    }
    return true;
}

bool RegistrationKeeper::pinSenderKey(Mode mode, const std::string& senderKey, std::string* error)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Withdrawing compares with the key held in memory. The address may have left the
    // configuration by then, and the steps below would refuse it.
    if (mode == Mode::Withdraw) {
        if (senderKey == mSenderKey)
            return true;
        *error = "The server proved another key than before.";
        return false;
    }
    // The first registration learns the sender's key; every later one must find the same.
    const ServerConfig config = mServer.config().snapshot();
    const auto pinned = config.registrationKeys.find(mAddress);
    if (pinned != config.registrationKeys.end()) {
        if (pinned->second != senderKey) {
            *error = "The server proved another key than at its first registration. If it was replaced, "
                     "remove the registration and add it again.";
            return false;
        }
    } else if (!mServer.config().update(
                   [&](ServerConfig& changed, std::string* updateError) {
                       // Looked up in the configuration being changed, so that no key is pinned
                       // for an address removed while this session was connecting.
                       if (std::find(changed.registrations.begin(), changed.registrations.end(), mAddress)
                           == changed.registrations.end()) {
                           *updateError = "The registration has been removed.";
                           return false;
                       }
                       changed.registrationKeys[mAddress] = senderKey;
                       return true;
                   },
                   error)) {
        return false;
    }
    // Reached only with a key that matches the pinned one or has just been pinned; run takes a
    // non-empty value as leave to withdraw.
    mSenderKey = senderKey;
    return true;
}

bool RegistrationKeeper::proveReceiver(API& api, const std::string& binding, const std::string& senderNonce,
                                       uint16_t* dataPort, std::string* error)
{
    const ServerIdentity& identity = mServer.identity();
    const std::string nonce = makeNonce();
    // Signs the sender's nonce together with a new one of this server, under another purpose than
    // the sender's proof, so the two roles stay apart.
    const std::string signature =
        signIdentityProof(identity.keyPem(), senderNonce, nonce, binding, ProofPurpose::RegistrationReceiver);
    APIResponse response;
    if (signature.empty()) {
        *error = "This server could not sign its key proof.";
        return false;
    }
    if (!api.call(request("send.registerReverseReceiver",
                          {{"publicKey", identity.publicKey()}, {"nonce", nonce}, {"signature", signature}}),
                  &response)) {
        *error = "The server refused the registration: " + cutForLog(response.message);
        return false;
    }
    // The only port this registration dials, whatever a dial request names later.
    *dataPort = readDataPort(response.returnValue);
    // Zero is no port to dial, so the session ends here and does not wait for requests it could
    // not serve.
    if (*dataPort == 0) {
        *error = "The server named no data port to dial.";
        return false;
    }
    return true;
}

void RegistrationKeeper::awaitDials(API& api, const std::string& senderKey, uint16_t dataPort, std::string* error)
{
    // Lives as long as the connection, so the warning appears at most once per registration,
    // however often the sender names another port.
    bool otherPortLogged = false;
    // Leaving through this test keeps *error empty, whereas a refused call fills it in.
    while (!stopping()) {
        APIResponse response;
        if (!api.call(request("send.awaitReverseDial"), &response)) {
            *error = "The server ended the registration: " + cutForLog(response.message);
            return;
        }
        const DialRequests requests = readDialRequests(response.returnValue, dataPort);
        if (requests.otherPort && !std::exchange(otherPortLogged, true))
            LOG_WARNING("%s asked for dials to another port than the data port %u it named: not dialled.",
                        mAddress.c_str(), dataPort);
        // Requests are handed in one after another, and the next call to the sender waits until
        // the last of them is taken or dropped.
        for (const std::string& dialId : requests.dialIds) {
            if (!handOver(api.peerAddress(), dataPort, dialId, senderKey))
                return;
        }
    }
}

bool RegistrationKeeper::handOver(const zx::NetAddress& sender, uint16_t dataPort, const std::string& dialId,
                                  const std::string& senderKey)
{
    // Waiting here leaves the sender's further requests with the sender until they may be served.
    for (;;) {
        // Called without mMutex held, so a slow handler does not block requestStop. If it answers
        // 200 ms and then zero, the same request is handed in twice, 200 ms apart.
        const std::chrono::milliseconds wait = mOnDial(mAddress, sender, dataPort, dialId, senderKey);
        if (wait.count() <= 0)
            return true;
        // A stop ends the wait at once and gives the request up.
        if (!pause(wait))
            return false;
    }
}
