/*
 * Takes connections from later starts on a local socket and turns their messages into signals.
 * acceptConnections() keeps peers with this process's user id, readMessages() gathers bytes per
 * socket in a dynamic property, and takeMessage() removes one message at a time, answers it and
 * queues the signal. A message is a line, SHOW, CLOSE or URL with a length, the last followed by
 * that many raw bytes.
 */
#include "core/common/instancechannel.h"

#include "arch/Logger.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const char kBufferProperty[] = "instanceBuffer";
constexpr int kMaxHeaderBytes = 32;
// A second start hands its messages over at once; a connection that lingers is dropped.
constexpr int kConnectionLimitMs = 10000;

bool peerIsThisUser(const QLocalSocket* socket)
{
    ucred peer{};
    // The kernel supplies the peer's user id, so nothing the peer sends can change the answer.
    socklen_t length = sizeof peer;
    return ::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0
           && peer.uid == ::getuid();
}

} // namespace

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen(const QString& socketPath)
{
    mServer = new QLocalServer(this);
    mServer->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath);
    if (!mServer->listen(socketPath)) {
        LOG_ERROR("Cannot listen for other instances at %s: %s", socketPath.toUtf8().constData(),
                  mServer->errorString().toUtf8().constData());
        return false;
    }
    connect(mServer, &QLocalServer::newConnection, this, &InstanceChannel::acceptConnections);
    return true;
}

void InstanceChannel::acceptConnections()
{
    while (QLocalSocket* socket = mServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            LOG_WARNING("Refused a single-instance connection from another user.");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The socket is the timer's context object: if it is deleted first, the callback is
        // dropped and never sees a dead pointer.
        QTimer::singleShot(kConnectionLimitMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessages(socket); });
        // Bytes that came before readyRead was connected would not be announced again, so they are
        // read here.
        readMessages(socket);
    }
}

void InstanceChannel::readMessages(QLocalSocket* socket)
{
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    while (!buffer.isEmpty() && socket->state() == QLocalSocket::ConnectedState) {
        if (!takeMessage(socket, buffer))
            break;
    }
    socket->setProperty(kBufferProperty, buffer);
}

bool InstanceChannel::takeMessage(QLocalSocket* socket, QByteArray& buffer)
{
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        // The longest header needed, "URL 65536", has 9 characters, so more than 32 without a
        // newline cannot become a valid message.
        if (buffer.size() > kMaxHeaderBytes)
            socket->abort();
        return false;
    }
    const QByteArray header = buffer.left(end);
    if (header == "SHOW" || header == "CLOSE") {
        buffer.remove(0, end + 1);
        socket->write("OK\n");
        socket->flush();
        // Handlers may run modal dialogs: they run from the event loop, not inside this read.
        if (header == "SHOW")
            QMetaObject::invokeMethod(this, &InstanceChannel::showRequested, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(this, &InstanceChannel::closeRequested, Qt::QueuedConnection);
        return true;
    }
    bool ok = false;
    const int length = header.startsWith("URL ") ? header.mid(4).toInt(&ok) : -1;
    if (!ok || length < 0 || length > kMaxUrlBytes) {
        LOG_WARNING("Dropped a malformed message from another instance.");
        socket->abort();
        return false;
    }
    // The header stays in the buffer and is parsed again when more arrives: "URL 5\nab" needs 5 +
    // 1 + 5 = 11 bytes and has 8.
    if (buffer.size() < end + 1 + length)
        return false;
    const QByteArray text = buffer.mid(end + 1, length);
    buffer.remove(0, end + 1 + length);
    socket->write("OK\n");
    socket->flush();
    QMetaObject::invokeMethod(this, [this, text] { emit urlReceived(text); }, Qt::QueuedConnection);
    return true;
}
