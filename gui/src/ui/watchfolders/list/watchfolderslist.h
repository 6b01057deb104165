#pragma once

#include "core/locations/location.h"
#include "core/values/watchfolderentry.h"
#include "core/values/watchfoldermutableproperties.h"

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QVariant>

#include <map>

class QStandardItem;
class QWidget;
class WatchFoldersFilter;
class WatchFoldersModel;
class WatchFoldersTreeView;

// The page's list of watch folders: Locations, their watch folders and the entries below them,
// rebuilt from the active and the held entries, with cells written in place as entries change
// and the rows a user opened opened again after a rebuild or a new filter.
class WatchFoldersList : public QObject {
    Q_OBJECT
public:
    explicit WatchFoldersList(QWidget* page);

    WatchFoldersModel* model() const { return mModel; }
    WatchFoldersFilter* filter() const { return mFilter; }
    WatchFoldersTreeView* view() const { return mView; }
    const std::map<QString, bool>& expandedLocations() const { return mExpandedLocations; }
    const std::map<QString, bool>& expandedFolders() const { return mExpandedFolders; }

    // Every Location with active entries (its held ones first within a watch folder), then
    // those with held entries only; a Location no longer known is left out.
    void rebuild(const WatchFolderLocations& active, const WatchFolderLocations& onHold);
    // The Aux Data cell (through the filter) of the row that shows this very entry; invalid when
    // the filter hides it or it has no row.
    QModelIndex findEntryIndex(const WatchFolderEntryPtr& entry) const;
    void setCell(const WatchFolderEntryPtr& entry, int column, const QVariant& value);
    // The status and last-sync cells.
    void showStatus(const WatchFolderEntryPtr& entry);
    // The cells of the properties an edit changed.
    void writeChangedCells(const WatchFolderEntryPtr& entry, const WatchFolderMutableProperties& old);
    void setFilter(const QString& text, int direction);
    void restoreExpansion();

private:
    void appendLocation(const Location& location, const WatchFolderEntries& entries);
    QList<QStandardItem*> entryRow(const Location& location, const WatchFolderEntry& entry,
                                   const WatchFolderEntryPtr& pointer) const;
    void rememberExpansion(const QModelIndex& index, bool expanded);

    WatchFoldersModel* mModel;
    WatchFoldersFilter* mFilter;
    WatchFoldersTreeView* mView;
    std::map<QString, bool> mExpandedLocations;
    std::map<QString, bool> mExpandedFolders;
};
