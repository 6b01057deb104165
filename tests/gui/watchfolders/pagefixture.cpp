/*
 * Provides what the watch folder page tests share: a host widget that owns the page, ready-filled
 * entries, and a readback of the stored settings. The host logs refresh requests instead of acting
 * on them, so a test can compare the log with what it did on the page.
 */
#include "pagefixture.h"

#include "core/watchfolders/watchfolderstore.h"
#include "ui/watchfolders/watchfolderswidget.h"

#include <QVBoxLayout>

namespace page_test {

TestHost::TestHost()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(1200, 500);
}

void TestHost::refreshLocationViews(const QUuid& id, bool)
{
    // Repeated ids are kept in call order, so a test can count the requests; the flag is not
    // recorded.
    refreshed.append(id);
}

WatchFoldersWidget* TestHost::makePage()
{
    // The host is the Qt parent and deletes the page, so callers must not delete it after the host
    // is gone.
    auto* page = new WatchFoldersWidget(this);
    layout()->addWidget(page);
    show();
    return page;
}

WatchFolderEntryPtr makeEntry(const QUuid& location, const QString& folder, const QString& localFolder, int direction)
{
    auto entry = std::make_shared<WatchFolderEntry>();
    entry->watchLocationId = location;
    entry->watchFolder = folder;
    entry->localFolder = localFolder;
    entry->watchUserName = QStringLiteral("alice");
    entry->localUserName = QStringLiteral("bob");
    entry->description = QStringLiteral("watching ") + folder;
    entry->createTime = QDateTime::currentDateTimeUtc();
    entry->direction = direction;
    // The number and its text describe the same interval: 600 seconds is 10m.
    entry->interval = 600;
    entry->intervalStr = QStringLiteral("10m");
    entry->enabled = true;
    return entry;
}

QStringList storedEntries(WatchFoldersWidget& page)
{
    // The settings are read directly below, so writes still pending in the page have to finish
    // first.
    page.flushStore();
    WatchFolderLocations stored;
    readCurrentWatchFoldersSettings(stored);
    QStringList texts;
    for (const WatchFolderEntries& entries : std::as_const(stored))
        for (const WatchFolderEntryPtr& entry : entries)
            texts << entry->watchFolder + QLatin1Char('>') + entry->localFolder;
    return texts;
}

} // namespace page_test
