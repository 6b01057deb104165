/*
 * Builds the tree of watch folders and keeps its cells and expansion up to date. It has three
 * levels: Locations, their watch folders, and the entries of each folder. rebuild fills the source
 * model, while lookups, cell writes and expansion work on the filter's indexes, which are the ones
 * the view uses. An entry's row is recognised by the entry pointer stored in its last cell.
 * Expansion is kept under the row keys, so it outlives rows that a filter takes away and brings
 * back.
 */
#include "ui/watchfolders/list/watchfolderslist.h"

#include "core/locations/locationmodel.h"
#include "core/values/tokenmask.h"
#include "core/watchfolders/watchfolderitem.h"
#include "core/watchfolders/watchfoldersfilter.h"
#include "core/watchfolders/watchfoldersmodel.h"
#include "ui/watchfolders/watchfolderitemdelegate.h"
#include "ui/watchfolders/watchfolderstreeview.h"

#include <QFileInfo>
#include <QTimer>

namespace {

const Location* findLocation(const Location::ID& id)
{
    return LocationModel::sSingleton ? LocationModel::sSingleton->findById(id) : nullptr;
}

// A duration of 0 means no expiry and gives a null date. Otherwise the duration is in seconds from
// creation: 3600 expires one hour after createTime.
QDateTime expiryOf(const WatchFolderEntry& entry)
{
    return entry.duration == 0 ? QDateTime() : entry.createTime.addSecs(entry.duration);
}

// 1 is enabled, 2 is disabled while its retry timer is running, and 0 is disabled with no retry
// under way.
int enabledCell(const WatchFolderEntry& entry)
{
    if (entry.enabled)
        return 1;
    return entry.retryTimer && entry.retryTimer->isActive() ? 2 : 0;
}

} // namespace

WatchFoldersList::WatchFoldersList(QWidget* page)
    : QObject(page)
    , mModel(new WatchFoldersModel(this))
    , mFilter(new WatchFoldersFilter(this))
    , mView(new WatchFoldersTreeView(page))
{
    mFilter->setSourceModel(mModel);
    mView->setObjectName(QStringLiteral("watchFoldersView"));
    mView->setItemDelegate(new WatchFolderItemDelegate(mView));
    mView->setModel(mFilter);
    mView->updateShortcuts();
    // Both signals also fire when restoreExpansion changes a row, which only stores the same state
    // again.
    connect(mView, &QTreeView::expanded, this, [this](const QModelIndex& index) { rememberExpansion(index, true); });
    connect(mView, &QTreeView::collapsed, this, [this](const QModelIndex& index) { rememberExpansion(index, false); });
}

// Active Locations come first, each merged with its held entries, followed by the Locations that
// have held entries only. Locations the LocationModel does not know are left out. The remembered
// expansion is dropped along with the rows.
void WatchFoldersList::rebuild(const WatchFolderLocations& active, const WatchFolderLocations& onHold)
{
    mExpandedLocations.clear();
    mExpandedFolders.clear();
    mModel->removeRows(0, mModel->rowCount());
    WatchFolderLocations held = onHold;
    for (auto it = active.cbegin(); it != active.cend(); ++it) {
        const Location* location = findLocation(it.key());
        if (!location)
            continue;
        // take also removes the Location from held, so the second loop does not add it again. With
        // h1 held and a1 active in the same folder, the merged order is h1, a1, because upperBound
        // points past the entries already there.
        WatchFolderEntries entries = held.take(it.key());
        // Within one watch folder the held entries come first, then the active ones.
        for (auto entry = it.value().cbegin(); entry != it.value().cend(); ++entry)
            entries.insert(entries.upperBound(entry.key()), entry.key(), entry.value());
        appendLocation(*location, entries);
    }
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (const Location* location = findLocation(it.key()))
            appendLocation(*location, it.value());
    }
}

void WatchFoldersList::appendLocation(const Location& location, const WatchFolderEntries& entries)
{
    auto* locationItem = new WatchFolderItem(location.mName);
    const QString locationKey = location.mId.toString(QUuid::WithBraces);
    locationItem->setData(locationKey, WatchFoldersModel::RowKeyRole);
    for (const QString& folder : entries.uniqueKeys()) {
        auto* folderItem = new WatchFolderItem(folder);
        // The Location's key goes in front, so folders of the same name under two Locations keep
        // separate expansion states.
        folderItem->setData(locationKey + folder, WatchFoldersModel::RowKeyRole);
        auto* folderAnchor = new QStandardItem;
        // The entries hang below the anchor in column 0, because QTreeView shows only the children
        // of a row's first column. The folder's name and key are in the cell beside it.
        locationItem->appendRow({folderAnchor, folderItem});
        // Entries with the same key lie next to each other in the map, so the walk ends at the
        // first different folder. Null entries get no row.
        for (auto it = entries.constFind(folder); it != entries.cend() && it.key() == folder; ++it) {
            if (it.value())
                folderAnchor->appendRow(entryRow(location, *it.value(), it.value()));
        }
    }
    // Added whole: the filter judges a Location row by its entries when it arrives.
    mModel->appendRow(locationItem);
}

// Cells are appended by position, so the order of the add calls must match the column numbers of
// WatchFoldersModel. The two blank items take columns 0 and 1, the local folder is 2 and the entry
// pointer ends up in 19. A new column needs its add call at the same place in this order.
QList<QStandardItem*> WatchFoldersList::entryRow(const Location& location, const WatchFolderEntry& e,
                                                 const WatchFolderEntryPtr& pointer) const
{
    QList<QStandardItem*> row{new QStandardItem, new QStandardItem};
    const auto add = [&row](const QVariant& value) {
        auto* item = new WatchFolderItem(value);
        row.append(item);
        return item;
    };
    WatchFolderItem* local = add(e.localFolder);
    // Looked up once per rebuild, never on a paint.
    local->setData(!e.localFolder.isEmpty() && !QFileInfo::exists(e.localFolder),
                   WatchFoldersModel::LocalFolderMissingRole);
    add(enabledCell(e));
    add(e.description);
    WatchFolderItem* remoteUser = add(e.watchUserName);
    // A token login keeps its token as the user name: the list shows it masked.
    if (location.mLogin.tokenAuth() && location.mLogin.user() == e.watchUserName.toStdString())
        remoteUser->setData(maskedToken(e.watchUserName.toStdString()), WatchFoldersModel::DisplayOverrideRole);
    add(e.localUserName);
    add(e.createTime);
    add(e.direction);
    add(e.intervalStr);
    add(expiryOf(e));
    add(e.ignoreSentFiles);
    add(e.propagateSrcDeletion);
    add(e.excludePattern);
    add(e.includePattern);
    add(e.urgency);
    add(e.transferFilesIndividually);
    add(e.status);
    add(e.lastSync);
    // The pointer identifies the row: findEntryIndex and the edit code read it back from
    // AuxDataColumn.
    add(QVariant::fromValue(pointer));
    return row;
}

// Compares pointers, not contents, so a copy of an entry with equal values does not match. The
// walk covers the rows the filter lets through and returns the filter's index in AuxDataColumn, or
// an invalid one if there is no match.
QModelIndex WatchFoldersList::findEntryIndex(const WatchFolderEntryPtr& entry) const
{
    for (int l = 0; l < mFilter->rowCount(); ++l) {
        const QModelIndex location = mFilter->index(l, 0);
        for (int f = 0; f < mFilter->rowCount(location); ++f) {
            const QModelIndex folder = mFilter->index(f, 0, location);
            for (int e = 0; e < mFilter->rowCount(folder); ++e) {
                const QModelIndex aux = mFilter->index(e, WatchFoldersModel::AuxDataColumn, folder);
                if (aux.data(Qt::EditRole).value<WatchFolderEntryPtr>() == entry)
                    return aux;
            }
        }
    }
    return {};
}

// The row is looked up anew for each write, so no index is kept across a change that might make
// the filter move or drop rows. An entry that is not found is skipped.
void WatchFoldersList::setCell(const WatchFolderEntryPtr& entry, int column, const QVariant& value)
{
    const QModelIndex aux = findEntryIndex(entry);
    if (aux.isValid())
        mFilter->setData(aux.sibling(aux.row(), column), value, Qt::EditRole);
}

void WatchFoldersList::showStatus(const WatchFolderEntryPtr& entry)
{
    setCell(entry, WatchFoldersModel::StatusColumn, entry->status);
    setCell(entry, WatchFoldersModel::LastSyncColumn, entry->lastSync);
}

// The entry must already hold the new values, with old holding those from before the edit. Only
// cells whose property differs are written, which saves a walk through the tree for each of the
// others.
void WatchFoldersList::writeChangedCells(const WatchFolderEntryPtr& e, const WatchFolderMutableProperties& old)
{
    if (e->enabled != old.enabled)
        setCell(e, WatchFoldersModel::EnabledColumn, e->enabled);
    // The cell shows the text, but a change of either the number or the text rewrites it.
    if (e->interval != old.interval || e->intervalStr != old.intervalStr)
        setCell(e, WatchFoldersModel::FrequencyColumn, e->intervalStr);
    if (e->ignoreSentFiles != old.ignoreSentFiles)
        setCell(e, WatchFoldersModel::NoResendColumn, e->ignoreSentFiles);
    if (e->propagateSrcDeletion != old.propagateSrcDeletion)
        setCell(e, WatchFoldersModel::PropagateDeletionColumn, e->propagateSrcDeletion);
    if (e->excludePattern != old.excludePattern)
        setCell(e, WatchFoldersModel::ExclusionColumn, e->excludePattern);
    if (e->includePattern != old.includePattern)
        setCell(e, WatchFoldersModel::InclusionColumn, e->includePattern);
    if (e->direction != old.direction)
        setCell(e, WatchFoldersModel::DirectionColumn, e->direction);
    if (e->description != old.description)
        setCell(e, WatchFoldersModel::DescriptionColumn, e->description);
    // The expiry is not stored but computed from duration and createTime, so a new duration means
    // a new date in this cell.
    if (e->duration != old.duration)
        setCell(e, WatchFoldersModel::ExpiryColumn, expiryOf(*e));
    // Shown at once as well, rather than only after the next rebuild.
    if (e->urgency != old.urgency)
        setCell(e, WatchFoldersModel::UrgencyColumn, e->urgency);
    if (e->transferFilesIndividually != old.transferFilesIndividually)
        setCell(e, WatchFoldersModel::IndividuallyColumn, e->transferFilesIndividually);
}

void WatchFoldersList::setFilter(const QString& text, int direction)
{
    mFilter->setFilterText(text);
    mFilter->setDirection(direction);
    // Must come after both filter changes: rows that a filter brings back arrive collapsed in the
    // view.
    restoreExpansion();
}

void WatchFoldersList::rememberExpansion(const QModelIndex& index, bool expanded)
{
    // A row without a parent is a Location, whose key is in column 0. Below that only folder rows
    // have children to expand, and their key is in WatchFolderColumn, since column 0 holds the
    // blank anchor.
    if (!index.parent().isValid()) {
        mExpandedLocations[index.sibling(index.row(), 0).data(WatchFoldersModel::RowKeyRole).toString()] = expanded;
        return;
    }
    const QString key =
        index.sibling(index.row(), WatchFoldersModel::WatchFolderColumn).data(WatchFoldersModel::RowKeyRole).toString();
    mExpandedFolders[key] = expanded;
}

// Rows with no remembered state are left as they are. A folder can be set before its Location,
// because QTreeView keeps the expanded state of rows inside a collapsed parent.
void WatchFoldersList::restoreExpansion()
{
    for (int l = 0; l < mFilter->rowCount(); ++l) {
        const QModelIndex location = mFilter->index(l, 0);
        for (int f = 0; f < mFilter->rowCount(location); ++f) {
            const QModelIndex folder = mFilter->index(f, 0, location);
            const QString key = mFilter->index(f, WatchFoldersModel::WatchFolderColumn, location)
                                    .data(WatchFoldersModel::RowKeyRole)
                                    .toString();
            const auto remembered = mExpandedFolders.find(key);
            if (remembered != mExpandedFolders.end())
                mView->setExpanded(folder, remembered->second);
        }
        const auto remembered = mExpandedLocations.find(location.data(WatchFoldersModel::RowKeyRole).toString());
        if (remembered != mExpandedLocations.end())
            mView->setExpanded(location, remembered->second);
    }
}
