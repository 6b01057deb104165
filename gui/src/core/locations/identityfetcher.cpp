#include "core/locations/identityfetcher.h"

#include "apiclient/API.h"

#include <QPointer>

#include <mutex>
#include <set>

namespace {

constexpr int kKeepAliveSeconds = 20;

std::mutex gLiveLock;
std::set<IdentityFetcher*> gLive;

} // namespace

IdentityFetcher::IdentityFetcher(quint64 id, const QString& host, uint16_t port)
    : mHost(host)
    , mPort(port)
    , mId(id)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::QueuedConnection);
    std::lock_guard<std::mutex> guard(gLiveLock);
    gLive.insert(this);
}

IdentityFetcher::~IdentityFetcher()
{
    wait();
    std::lock_guard<std::mutex> guard(gLiveLock);
    gLive.erase(this);
}

void IdentityFetcher::waitForAll()
{
    std::vector<QPointer<IdentityFetcher>> running;
    {
        std::lock_guard<std::mutex> guard(gLiveLock);
        for (IdentityFetcher* fetcher : gLive)
            running.emplace_back(fetcher);
    }
    for (const QPointer<IdentityFetcher>& fetcher : running) {
        if (fetcher)
            fetcher->wait();
    }
}

void IdentityFetcher::run()
{
    zx::velmorant::SharedApi api = zx::velmorant::makeSharedApi();
    try {
        api->connect(mHost.toStdString(), mPort, kKeepAliveSeconds, std::string(),
                     zx::velmorant::CertificateCheck::Skip);
        std::string pem;
        if (api->peerCertificatePem(&pem) && !pem.empty())
            emit complete(mId, true, QString::fromStdString(pem), false);
        else if (api->peerAddress().isLoopback())
            emit complete(mId, true, QString(), true);
        else
            emit complete(mId, false, QStringLiteral("Failed to fetch certificate."), false);
    } catch (const zx::velmorant::APIError& error) {
        emit complete(mId, false, QString::fromStdString(error.what()), false);
    }
    api->disconnect();
}
