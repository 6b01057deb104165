#pragma once

#include "core/common/handover.h"
#include "core/common/ownercalls.h"

#include <QString>
#include <QThread>

// One host look-up on a thread of its own, so that a slow name service never freezes the window.
// The result comes back by the resolved signal; the owner deletes the object, which waits for
// the look-up to end.
class HostLookup : public QThread {
    Q_OBJECT
public:
    HostLookup(const QString& name, const QString& host, QObject* parent = nullptr);
    ~HostLookup() override;

    const QString& name() const { return mName; }
    const QString& host() const { return mHost; }

signals:
    // ok with the dotted IPv4 address, or not ok with the reason.
    void resolved(bool ok, QString address, QString error);

protected:
    void run() override;

private:
    const QString mName;
    const QString mHost;
    // Published as the thread ends, received before what it left is read or destroyed.
    HandOver mEnd;
    // resolved(), handed to the thread that made the lookup.
    OwnerCalls mToOwner;
};
