#pragma once

#include "core/values/watchfolderentry.h"
#include "ui/common/pagehost.h"

#include <QList>
#include <QStringList>
#include <QUuid>
#include <QWidget>

class WatchFoldersWidget;

namespace page_test {

// Stands in for the navigation bar: holds the page, has no send-and-receive page and records
// the refreshes the page asks for.
class TestHost : public QWidget, public PageHost {
public:
    TestHost();

    SendReceiveWidget* sendReceiveWidget() const override { return nullptr; }
    void showSendReceivePanel() override {}
    void refreshLocationViews(const QUuid& id, bool includeLocal) override;

    // Makes the page, fills the host with it and shows both.
    WatchFoldersWidget* makePage();

    QList<QUuid> refreshed;
};

WatchFolderEntryPtr makeEntry(const QUuid& location, const QString& folder, const QString& localFolder,
                              int direction = 0);

// The entries the store holds once the page's writes are done, as "watchFolder>localFolder" texts
// in store order.
QStringList storedEntries(WatchFoldersWidget& page);

} // namespace page_test
