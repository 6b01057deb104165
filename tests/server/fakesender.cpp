/*
 * Plays the sending server for tests of a receiver that registers and then dials back. One thread
 * accepts API connections and gives each its own thread, which answers requests until the
 * connection ends. Another thread accepts the data connections that those answers invite, counts
 * them and may hold them open. The mutex guards the lists of connections, threads and held
 * sockets. The destructor ends the accepting threads first and the connection threads after them.
 */
#include "fakesender.h"

#include "server/serveridentity.h"
#include "server/transfer/keyproof.h"

#include "apisocket/ApiSocket.h"
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"

#include <arpa/inet.h>
#include <cerrno>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// The port is left at zero, so the system picks a free one, which is then read back from the bound
// socket. On failure the socket is empty and *port is untouched.
Socket listenOnLoopback(uint16_t* port)
{
    Socket listener = Socket::createTcp();
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    zx::NetAddress local;
    if (::bind(listener.handle(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener.handle(), 128) != 0 || !listener.localAddress(&local))
        return Socket();
    *port = local.port();
    return listener;
}

// The next accepted connection, or an empty socket once the listener is shut down.
Socket acceptFrom(const Socket& listener)
{
    const int accepted = ::accept4(listener.handle(), nullptr, nullptr, SOCK_CLOEXEC);
    return accepted < 0 ? Socket() : Socket(accepted);
}

// Builds the common answer. The callback must write exactly one JSON value, as it follows the
// "return" key; without a callback the key is left out.
std::string success(const std::function<void(JsonWriter&)>& writeReturn = {})
{
    JsonWriter writer;
    writer.StartObject();
    writer.Key("success");
    writer.Bool(true);
    writer.Key("message");
    writer.String("");
    if (writeReturn) {
        writer.Key("return");
        writeReturn(writer);
    }
    writer.EndObject();
    return writer.getString();
}

} // namespace

FakeSender::FakeSender(const Options& options) : mOptions(options)
{
    ServerIdentity identity;
    std::string error;
    // Without an identity neither listener nor thread is started; the destructor copes through its
    // joinable() checks.
    if (!identity.loadOrCreate(mIdentityFolder.path(), &error))
        return;
    mKeyPem = identity.keyPem();
    mPublicKey = identity.publicKey();
    // Both listeners are set before the threads start, because the threads read them without a
    // lock.
    mApiListener = listenOnLoopback(&mApiPort);
    mDataListener = listenOnLoopback(&mDataPort);
    mApiThread = std::thread([this] { serveApi(); });
    mDataThread = std::thread([this] { serveData(); });
}

FakeSender::~FakeSender()
{
    // Shutting a listener down wakes the thread blocked in accept. Both accepting threads are
    // joined before the lists are touched, so no connection can be added behind the loop below.
    mStopping = true;
    ::shutdown(mApiListener.handle(), SHUT_RDWR);
    ::shutdown(mDataListener.handle(), SHUT_RDWR);
    if (mApiThread.joinable())
        mApiThread.join();
    if (mDataThread.joinable())
        mDataThread.join();
    std::list<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Wakes the connection threads that are waiting for a request, which could otherwise sit
        // there until their receive timeout.
        for (const int handle : mConnections)
            ::shutdown(handle, SHUT_RDWR);
        // Moved out under the lock but joined after it is released: each connection thread takes
        // the same mutex as its last step, so joining while holding it would deadlock.
        threads.swap(mThreads);
    }
    for (std::thread& thread : threads)
        thread.join();
}

std::string FakeSender::address() const
{
    return "127.0.0.1:" + std::to_string(mApiPort);
}

size_t FakeSender::openDials()
{
    std::lock_guard<std::mutex> lock(mMutex);
    size_t open = 0;
    for (const Socket& held : mHeld) {
        char byte;
        // Peeks without waiting or taking anything. "Would block" means open and silent, which
        // counts; 0 means the other side closed, and waiting data is not counted either.
        const long got = ::recv(held.handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            ++open;
    }
    return open;
}

void FakeSender::serveApi()
{
    while (!mStopping) {
        Socket accepted = acceptFrom(mApiListener);
        if (!accepted.isValid())
            return;
        std::lock_guard<std::mutex> lock(mMutex);
        // The handle is noted before the socket moves into the thread, and under the lock, so the
        // destructor finds both the connection and its thread.
        mConnections.push_back(accepted.handle());
        mThreads.emplace_back([this, socket = std::move(accepted)]() mutable { serveConnection(std::move(socket)); });
    }
}

void FakeSender::serveConnection(Socket socket)
{
    const int handle = socket.handle();
    socket.setReceiveTimeout(30000);
    ApiSocket api;
    std::string error;
    if (api.acceptConnection(std::move(socket), nullptr, &error)) {
        std::string request;
        // One answer per request, in turn; the first receive or send that is not Done ends the
        // connection.
        while (!mStopping && api.receiveMessage(&request) == ApiSocket::Result::Done
               && api.sendMessage(answer(request), false, ApiSocket::MessageType::Text) == ApiSocket::Result::Done) {
        }
    }
    // Forgotten while still open, so that stopping never shuts a reused descriptor down.
    std::lock_guard<std::mutex> lock(mMutex);
    std::erase(mConnections, handle);
}

std::string FakeSender::answer(const std::string& request)
{
    JsonReader reader;
    std::string command;
    if (reader.parse(request))
        reader.root()->get("request", command);
    // Stays null when the request did not parse or has no parameters. Such a request still gets an
    // answer, since an unknown or empty command ends in plain success.
    const qv::JsonNode* parameters = reader.root() ? reader.root()->childByKey("parameters") : nullptr;
    if (command == "send.reverseChallenge") {
        std::string receiverNonce;
        if (parameters)
            parameters->get("nonce", receiverNonce);
        // The proof covers the receiver's nonce and a new one from this side, which is sent along
        // so that the receiver can check the signature.
        const std::string nonce = makeNonce();
        // A plain connection has an empty channel binding.
        const std::string signature =
            signIdentityProof(mKeyPem, receiverNonce, nonce, std::string(), ProofPurpose::RegistrationSender);
        return success([&](JsonWriter& writer) {
            writer.StartObject();
            writer.Key("publicKey");
            writer.String(mPublicKey);
            writer.Key("nonce");
            writer.String(nonce);
            writer.Key("signature");
            writer.String(signature);
            writer.EndObject();
        });
    }
    if (command == "send.registerReverseReceiver") {
        ++mRegistrations;
        return success([&](JsonWriter& writer) {
            writer.StartObject();
            writer.Key("dataPort");
            writer.Uint(mDataPort);
            writer.EndObject();
        });
    }
    if (command == "send.awaitReverseDial") {
        return success([&](JsonWriter& writer) {
            writer.StartObject();
            writer.Key("dials");
            writer.StartArray();
            // Answered at once, without waiting for anything to happen. With dialsPerAnswer at 0
            // the array is empty; the running number keeps the ids distinct across answers.
            for (size_t i = 0; i < mOptions.dialsPerAnswer; ++i) {
                writer.StartObject();
                writer.Key("dialId");
                writer.String("fake-dial-" + std::to_string(++mNextDial));
                writer.Key("port");
                // A port of 0 in the options stands for the real data port; another value sends
                // the receiver to that port instead.
                writer.Uint(mOptions.portInDials ? mOptions.portInDials : mDataPort);
                writer.EndObject();
            }
            writer.EndArray();
            writer.EndObject();
        });
    }
    return success();
}

void FakeSender::serveData()
{
    while (!mStopping) {
        Socket accepted = acceptFrom(mDataListener);
        if (!accepted.isValid())
            return;
        ++mDials;
        // Only Hold keeps the socket, for openDials() to look at. Otherwise it goes out of scope
        // at the end of this turn, though the dial has been counted.
        if (mOptions.dataPort == DataPort::Hold) {
            std::lock_guard<std::mutex> lock(mMutex);
            mHeld.push_back(std::move(accepted));
        }
    }
}
