#pragma once

#include <QByteArray>
#include <QObject>

class QLocalServer;
class QLocalSocket;

// The first instance's end of the single-instance channel: a local socket in the user's private
// run-time folder. Only processes of the same user are served. Each message is answered "OK"
// once it has been passed on.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Listens at the path, replacing a socket file that a dead instance left behind (the caller
    // holds the instance lock, so nobody else listens there). False, logged, on failure.
    bool listen(const QString& socketPath);

    // Longest URL accepted from a second start.
    static constexpr int kMaxUrlBytes = 64 * 1024;

signals:
    void showRequested();
    void urlReceived(const QByteArray& text);
    void closeRequested();

private:
    void acceptConnections();
    void readMessages(QLocalSocket* socket);
    // Handles one complete message at the front of the buffer; false when more bytes are needed.
    bool takeMessage(QLocalSocket* socket, QByteArray& buffer);

    QLocalServer* mServer = nullptr;
};
