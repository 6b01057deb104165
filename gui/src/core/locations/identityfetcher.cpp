#include "core/locations/identityfetcher.h"

#include "arch/Logger.h"

#include <QDeadlineTimer>

#include <set>

namespace {

constexpr int kKeepAliveSeconds = 20;
// Interrupted fetches end at once; only a slow name resolver can take this long.
constexpr unsigned long kWaitForAllMs = 10000;

// Every fetcher not yet deleted. GUI thread only: fetchers are made and deleted there.
std::set<IdentityFetcher*>& live()
{
    static std::set<IdentityFetcher*> fetchers;
    return fetchers;
}

} // namespace

IdentityFetcher::IdentityFetcher(quint64 id, const QString& host, uint16_t port)
    : mHost(host)
    , mPort(port)
    , mId(id)
{
    // The end is handed over like the results, after them: the object goes once they are told.
    mToOwner.postAtEnd(this, mEnd, [this] { deleteLater(); });
    live().insert(this);
}

IdentityFetcher::~IdentityFetcher()
{
    live().erase(this);
    wait();
    mEnd.receive();
}

void IdentityFetcher::waitForAll()
{
    for (IdentityFetcher* fetcher : live()) {
        fetcher->requestInterruption();
        fetcher->interruptConnection();
    }
    const QDeadlineTimer deadline(kWaitForAllMs);
    const std::set<IdentityFetcher*> fetchers = live();
    for (IdentityFetcher* fetcher : fetchers) {
        if (fetcher->wait(deadline))
            delete fetcher; // its own deleteLater may never be delivered once the loop has ended
        else
            LOG_WARNING("Identity fetch for %s: still resolving the host name at exit.",
                        fetcher->mHost.toUtf8().constData());
    }
}

int IdentityFetcher::runningCount()
{
    int running = 0;
    for (const IdentityFetcher* fetcher : live())
        running += fetcher->isFinished() ? 0 : 1;
    return running;
}

void IdentityFetcher::setConnection(zx::velmorant::SharedApi api)
{
    std::lock_guard<std::mutex> guard(mConnectionLock);
    mConnection = std::move(api);
    // A stop that came before the connection existed reaches it here.
    if (mConnection && isInterruptionRequested())
        mConnection->interrupt();
}

void IdentityFetcher::interruptConnection()
{
    std::lock_guard<std::mutex> guard(mConnectionLock);
    if (mConnection)
        mConnection->interrupt();
}

void IdentityFetcher::run()
{
    zx::velmorant::SharedApi api = zx::velmorant::makeSharedApi();
    setConnection(api);
    try {
        api->connect(mHost.toStdString(), mPort, kKeepAliveSeconds, std::string(),
                     zx::velmorant::CertificateCheck::Skip);
        std::string pem;
        if (api->peerCertificatePem(&pem) && !pem.empty())
            mToOwner.emitSignal(this, &IdentityFetcher::complete, mId, true, QString::fromStdString(pem), false);
        else if (api->peerAddress().isLoopback())
            mToOwner.emitSignal(this, &IdentityFetcher::complete, mId, true, QString(), true);
        else
            mToOwner.emitSignal(this, &IdentityFetcher::complete, mId, false,
                                QStringLiteral("Failed to fetch certificate."), false);
    } catch (const zx::velmorant::APIError& error) {
        mToOwner.emitSignal(this, &IdentityFetcher::complete, mId, false, QString::fromStdString(error.what()), false);
    }
    api->disconnect();
    setConnection(nullptr);
}
