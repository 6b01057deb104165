#pragma once

#include <QString>
#include <QThread>

#include <cstdint>

// Fetches the certificate a server presents, connecting without any pinned identity. Reports once
// through complete() and then deletes itself. Whoever starts one waits for it before going away
// (waitFor), so no fetch outlives its dialog or the application.
class IdentityFetcher : public QThread {
    Q_OBJECT
public:
    IdentityFetcher(quint64 id, const QString& host, uint16_t port);
    ~IdentityFetcher() override;

    // Every fetcher still running, waited for; the application's last step before it goes.
    static void waitForAll();

signals:
    void complete(qulonglong id, bool success, QString value, bool identityNotRequired);

protected:
    void run() override;

private:
    const QString mHost;
    const uint16_t mPort;
    const quint64 mId;
};
