#pragma once

#include "apiclient/API.h"
#include "core/common/handover.h"
#include "core/common/ownercalls.h"

#include <QString>
#include <QThread>

#include <cstdint>
#include <mutex>

// Fetches the certificate a server presents, connecting without any pinned identity. Reports once
// through complete() and then deletes itself. Nobody waits for a fetch: a dialog that closes
// while one runs simply no longer hears its answer. The application's last step stops and waits
// for those still running (waitForAll), so none outlives it.
class IdentityFetcher : public QThread {
    Q_OBJECT
public:
    IdentityFetcher(quint64 id, const QString& host, uint16_t port);
    ~IdentityFetcher() override;

    // Interrupts every fetch still running and waits for them, bounded (a host name being
    // resolved cannot be interrupted). GUI thread.
    static void waitForAll();
    // Fetches whose thread has not ended yet. GUI thread.
    static int runningCount();

signals:
    void complete(qulonglong id, bool success, QString value, bool identityNotRequired);

protected:
    void run() override;

private:
    void setConnection(zx::velmorant::SharedApi api);
    void interruptConnection();

    const QString mHost;
    const uint16_t mPort;
    const quint64 mId;
    // Read by waitForAll on the GUI thread while the fetch runs.
    std::mutex mConnectionLock;
    zx::velmorant::SharedApi mConnection;
    // Published as the thread ends, received before what it left is read or destroyed.
    HandOver mEnd;
    // complete() and the end, handed to the thread that made the fetcher.
    OwnerCalls mToOwner;
};
