#include "server/transfer/transferreceiver.h"

#include "server/serverstate.h"
#include "server/transfer/datachannel.h"

#include "arch/Logger.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxConnections = 256;
// A sender must finish its handshake and login within this time.
constexpr int kLoginTimeoutMs = 30000;

} // namespace

TransferReceiver::TransferReceiver(ReceiveContext context) : mContext(std::move(context)) {}

TransferReceiver::~TransferReceiver()
{
    stop();
}

bool TransferReceiver::start(const zx::NetAddress& local, ApiSecurityContextRef tls, std::string* error)
{
    mTls = std::move(tls);
    mListener = Socket::createTcp();
    const int on = 1;
    if (!mListener.isValid() || ::setsockopt(mListener.handle(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(mListener.handle(), local.sockAddr(), static_cast<socklen_t>(local.length())) != 0
        || ::listen(mListener.handle(), SOMAXCONN) != 0) {
        *error = "Cannot listen for transfers on " + local.text() + ": " + std::strerror(errno);
        return false;
    }
    zx::NetAddress bound;
    mListener.localAddress(&bound);
    mPort = bound.port();
    auto onAccepted = [this](Socket socket) {
        reap();
        serve(std::move(socket));
    };
    if (!mAcceptLoop.start(mListener, "transfers", onAccepted, error))
        return false;
    LOG_INFO("Receiving transfers on %s", bound.text().c_str());
    return true;
}

void TransferReceiver::serve(Socket socket)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStopping || mConnections.size() >= kMaxConnections) {
        LOG_WARNING("Refused a data connection: %s", mStopping ? "stopping" : "too many connections");
        return;
    }
    auto connection = std::make_shared<Connection>();
    connection->channel = std::make_unique<DataChannel>();
    if (const uint32_t bytes = mContext.server->options().dataBufferBytes)
        connection->channel->setRequestedBuffer(static_cast<int>(bytes));
    Connection* raw = connection.get();
    connection->thread = std::thread([this, raw, socket = std::move(socket)]() mutable {
        zx::NetAddress local;
        socket.localAddress(&local);
        socket.setNoDelay(true);
        socket.setKeepAlive(30);
        socket.setReceiveTimeout(kLoginTimeoutMs);
        std::string error;
        // TLS everywhere except on 127.0.0.1, as the sender decides it.
        if (raw->channel->accept(std::move(socket), local.isLoopback() ? nullptr : mTls, &error)) {
            runReceiveSession(*raw->channel, mContext);
        } else {
            LOG_WARNING("Data connection refused: %s", error.c_str());
        }
        raw->channel->close();
        raw->done = true;
    });
    mConnections.push_back(std::move(connection));
}

void TransferReceiver::reap()
{
    std::list<std::shared_ptr<Connection>> finished;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mConnections.begin(); it != mConnections.end();) {
            if ((*it)->done) {
                finished.push_back(std::move(*it));
                it = mConnections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& connection : finished)
        connection->thread.join();
}

void TransferReceiver::stop()
{
    mAcceptLoop.stop();
    std::list<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        connections.swap(mConnections);
    }
    for (const auto& connection : connections)
        connection->channel->shutdown();
    for (const auto& connection : connections)
        connection->thread.join();
    mListener.close();
}
