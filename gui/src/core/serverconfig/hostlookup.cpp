/*
 * Resolves the host in run() and hands the outcome to the owner's thread as resolved().
 */
#include "core/serverconfig/hostlookup.h"

#include "core/serverconfig/hostresolver.h"

HostLookup::HostLookup(const QString& name, const QString& host, QObject* parent)
    : QThread(parent)
    , mName(name)
    , mHost(host)
{
    // Direct, so publish() does not depend on the owner's event loop, which the destructor's
    // wait() blocks.
    connect(this, &QThread::finished, this, [this] { mEnd.publish(); }, Qt::DirectConnection);
}

HostLookup::~HostLookup()
{
    wait();
    mEnd.receive();
}

void HostLookup::run()
{
    std::string address;
    std::string error;
    const bool ok = resolveHostAddress(mHost.toStdString(), &address, &error);
    mToOwner.emitSignal(this, &HostLookup::resolved, ok, QString::fromStdString(address),
                        QString::fromStdString(error));
}
