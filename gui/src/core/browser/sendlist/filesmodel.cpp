/*
 * Keeps the send list as a vector of rows plus an ordered map from path key to row number; both
 * must change together. Adding or removing a row updates which rows are included in listed
 * folders, then the running totals and the common root, and ends by emitting the totals. Rows
 * included in a folder stay visible but count for nothing. A new folder is announced through
 * directoryAdded and holds back ready until setDirectorySize delivers its size, unless another
 * listed folder includes it.
 */
#include "core/browser/sendlist/filesmodel.h"

#include "core/common/appicons.h"
#include "core/common/seam.h"
#include "core/common/statushub.h"
#include "core/values/texts/bytesize.h"
#include "widgets/theme/themecolors.h"
#include "widgets/theme/themeicons.h"

#include <QBrush>
#include <QDateTime>
#include <QLocale>
#include <QPixmap>

namespace fs = boost::filesystem;

namespace {

// Sorts below every other byte and cannot occur in a file name. With '/' the key of "a-b" would
// fall between "a" and "a/b".
constexpr char kKeySeparator = '\0';

// Joins the path's elements with the separator; an empty path gives an empty key.
std::string pathKey(const fs::path& path)
{
    std::string key;
    bool first = true;
    for (const fs::path& element : path) {
        if (!first)
            key += kKeySeparator;
        key += element.string();
        first = false;
    }
    return key;
}

// True when every element of folder equals the element at the same place of path.
bool startsWith(const fs::path& path, const fs::path& folder)
{
    // Comparing whole elements keeps "ab/c" out of folder "a". An empty folder leads every path.
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

// "x/a/1" and "x/b" give "x"; paths that differ in their first element give an empty path.
fs::path commonLeadingElements(const fs::path& a, const fs::path& b)
{
    fs::path common;
    for (auto x = a.begin(), y = b.begin(); x != a.end() && y != b.end() && *x == *y; ++x, ++y)
        common /= *x;
    return common;
}

QString pathText(const fs::path& path)
{
    return QString::fromStdString(path.generic_string());
}

QIcon themedIcon(const QString& resource)
{
    QIcon icon = AppTheme::icon(resource);
    icon.addFile(resource, QSize(16, 16));
    return icon;
}

// A link to a folder carries both type bits, so the order of the tests decides: inclusion first,
// then link, then folder.
const char* cellColourName(const FilesData& item)
{
    const bool light = AppTheme::currentVariant == AppTheme::Light;
    if (!item.includedIn.empty())
        return light ? "cell_muted" : "ui_4";
    if (item.type & FilesData::SymlinkType)
        return "accent_3";
    if (item.type & FilesData::DirectoryType)
        return light ? "accent_1" : "accent_2";
    return light ? "cell_text" : "ui_1";
}

} // namespace

FilesModel::FilesModel(QObject* parent) : QAbstractItemModel(parent)
{
    QPixmap blank(16, 16);
    blank.fill(QColor(0, 0, 0, 0));
    mBlankIcon = QIcon(blank);
    mFolderIcon = themedIcon(QStringLiteral(":/zx/svg/folder"));
    mLinkIcon = themedIcon(QStringLiteral(":/zx/svg/link"));
    mShareFolderIcon = themedIcon(QStringLiteral(":/zx/svg/share-folder"));
    mWatchFolderIcon = themedIcon(QStringLiteral(":/zx/svg/watch-folder"));
    if (const AppIcons* icons = Seam<AppIcons>::get())
        mWarningIcon = icons->warningIcon();
    mBusyIcon = QIcon();
    mBusyIcon.addFile(QStringLiteral(":/zx/throbbers/small_throbber_idle.png"), QSize(16, 16));

    StatusHub::relay(this);
}

QModelIndex FilesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column < 0 || column > 2 || row < 0 || row >= rowCount())
        return {};
    return createIndex(row, column);
}

QModelIndex FilesModel::parent(const QModelIndex&) const
{
    return {};
}

// No row has children, which keeps the list flat for views.
int FilesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mRows.size());
}

int FilesModel::columnCount(const QModelIndex&) const
{
    return 3;
}

QVariant FilesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FilesData& item = mRows[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (column == PathColumn)
            return pathText(item.logicalPath);
        // Both values must stay qulonglong: FilesProxyModel compares as numbers only when both
        // sides have that type.
        if (role == Qt::EditRole)
            return column == SizeColumn ? qulonglong(item.size) : qulonglong(item.mtime);
        if (column == SizeColumn)
            return item.sizeStatus == FilesData::Known ? ByteSize{item.size, 2}.toString() : QStringLiteral("(n/a)");
        if (item.mtimeStatus != FilesData::Known)
            return QStringLiteral("(n/a)");
        // A known time of zero or less shows as blank, an unknown one as "(n/a)".
        if (item.mtime <= 0)
            return QString();
        return QLocale().toString(QDateTime::fromSecsSinceEpoch(item.mtime), QLocale::ShortFormat);
    case Qt::DecorationRole:
        return decoration(item, column);
    case Qt::ToolTipRole:
        return toolTip(item);
    case Qt::ForegroundRole:
        return QBrush(AppTheme::color(cellColourName(item)));
    case TypeRole:
        return int(item.type);
    case IncludedRole:
        return !item.includedIn.empty();
    case SizeStatusRole:
        return item.sizeStatus;
    default:
        return {};
    }
}

QVariant FilesModel::decoration(const FilesData& item, int column) const
{
    if (column == PathColumn) {
        if (item.type & FilesData::SymlinkType)
            return mLinkIcon;
        if (!(item.type & FilesData::DirectoryType))
            return mBlankIcon;
        if (item.feature & FilesData::WatchFolderFeature)
            return mWatchFolderIcon;
        if (item.feature & FilesData::SharedFolderFeature)
            return mShareFolderIcon;
        return mFolderIcon;
    }
    if (column != SizeColumn)
        return {};
    // The type test is an equality, not a bit test: it matches a link whose target added neither
    // the file nor the folder bit.
    if (item.sizeStatus == FilesData::Failed || item.sizeStatus == FilesData::Unavailable
        || item.type == FilesData::SymlinkType)
        return mWarningIcon;
    if (item.sizeStatus == FilesData::Calculating)
        return mBusyIcon;
    return {};
}

QString FilesModel::toolTip(const FilesData& item) const
{
    QString text = QString::fromStdString(item.logicalPath.string());
    if (!item.includedIn.empty())
        text += QStringLiteral(" (") + tr("already included in")
                + QStringLiteral(" '%1')").arg(QString::fromStdString(item.includedIn.begin()->string()));
    switch (item.sizeStatus) {
    case FilesData::Failed:
        text += tr("\nAn error occurred while attempting to determine the size of this folder. You may not "
                   "have sufficient permissions with your current login, or this item could not be read by "
                   "the server.");
        break;
    case FilesData::Unavailable:
        text += tr("\nThe size of this item is unavailable. You may not have sufficient permissions with "
                   "your current login, or this item could not be read by the server.");
        break;
    case FilesData::Calculating:
        text += tr("\nSize is being calculated...");
        break;
    default:
        break;
    }
    if (item.sizeStatus != FilesData::Known)
        text += tr("\nA transfer may not be started while any item in the queue remains in this state.");
    return text;
}

QVariant FilesModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    static const QStringList titles = {tr("Path"), tr("Size"), tr("Time")};
    return section >= 0 && section < titles.size() ? titles[section] : QString();
}

Qt::ItemFlags FilesModel::flags(const QModelIndex& index) const
{
    return QAbstractItemModel::flags(index);
}

void FilesModel::addItems(const QList<FilesData>& items)
{
    for (const FilesData& item : items)
        addItem(item);
}

// Takes the item by value because includedIn is rebuilt for this list. The row is appended first,
// then a folder pulls in older rows below it, and only then are the new row counted and the root
// adjusted.
void FilesModel::addItem(FilesData item)
{
    const std::string key = pathKey(item.logicalPath);
    if (mRowByKey.count(key) != 0) {
        updateTotals();
        return;
    }
    // Inclusion depends on what is listed here, so anything the caller filled in is dropped.
    item.includedIn.clear();
    // The listed folders that hold the item are among its leading elements (an empty logical
    // path leads everything).
    fs::path leading;
    bool atEmptyPath = true;
    // The lookup runs before the element is appended, so it stops one short of the item itself:
    // "a/b/c" looks for "", "a" and "a/b". Only listed folders count, not files or bare links.
    for (auto element = item.logicalPath.begin(); element != item.logicalPath.end(); ++element) {
        auto it = mRowByKey.find(atEmptyPath ? std::string() : pathKey(leading));
        if (it != mRowByKey.end() && (mRows[size_t(it->second)].type & FilesData::DirectoryType))
            item.includedIn.insert(mRows[size_t(it->second)].logicalPath);
        leading /= *element;
        atEmptyPath = false;
    }

    const int row = rowCount();
    // Read before any accounting, since 0 here means the root must be computed afresh.
    const qulonglong topLevelBefore = mTotals.count;
    beginInsertRows(QModelIndex(), row, row);
    mRows.push_back(std::move(item));
    mRowByKey.emplace(key, row);
    endInsertRows();

    bool tookTopLevelRows = false;
    if (mRows[size_t(row)].type & FilesData::DirectoryType) {
        // A persistent index follows the row when others are removed, so a size that arrives later
        // still finds its folder.
        const QPersistentModelIndex sizeIndex(index(row, SizeColumn));
        // Replaces any size status the folder came with; until setDirectorySize is called its size
        // counts as not known.
        mRows[size_t(row)].sizeStatus = FilesData::Calculating;
        emit dataChanged(sizeIndex, sizeIndex, {SizeStatusRole});
        emit directoryAdded(mRows[size_t(row)].path, sizeIndex);
        tookTopLevelRows = includeOlderRows(row);
    }
    const FilesData& added = mRows[size_t(row)];
    account(added, +1);

    // The root only narrows while the first top-level row stays the same.
    if (topLevelBefore == 0 || tookTopLevelRows)
        updateLogicalRootPath();
    else if (added.includedIn.empty())
        extendLogicalRootPath(added.logicalPath);
    updateTotals();
}

// Marks the rows already listed below a new folder as included in it, and returns true if any of
// them was top-level until now. The caller then recomputes the root, as its first top-level row
// may have changed.
bool FilesModel::includeOlderRows(int folderRow)
{
    const fs::path folder = mRows[size_t(folderRow)].logicalPath;
    const std::string key = pathKey(folder);
    std::vector<int> inside;
    // An empty path holds every other row, and there is no key prefix to search for.
    if (key.empty()) {
        for (const auto& [otherKey, row] : mRowByKey) {
            if (row != folderRow)
                inside.push_back(row);
        }
    } else {
        // The trailing separator limits the range to real descendants: for "a" it finds "a/b" and
        // "a/c/d", but neither "a" nor "ab".
        const std::string first = key + kKeySeparator;
        for (auto it = mRowByKey.lower_bound(first); it != mRowByKey.end() && it->first.starts_with(first); ++it)
            inside.push_back(it->second);
    }
    // The map yields path order; sorting makes the change signals go out in row order.
    std::sort(inside.begin(), inside.end());
    bool tookTopLevelRows = false;
    for (int row : inside) {
        if (row == folderRow)
            continue;
        // Must be read before includeIn, which makes includedIn non-empty.
        tookTopLevelRows = tookTopLevelRows || mRows[size_t(row)].includedIn.empty();
        includeIn(row, folder);
    }
    return tookTopLevelRows;
}

// The row is taken out of the totals in its old state and put back in its new one. A top-level
// file of 10 bytes thus lowers count by 1 and knownBytes by 10, since the second call ignores
// included rows; for a row already included both calls do nothing.
void FilesModel::includeIn(int row, const fs::path& folder)
{
    FilesData& item = mRows[size_t(row)];
    account(item, -1);
    item.includedIn.insert(folder);
    account(item, +1);
    emit dataChanged(index(row, PathColumn), index(row, TimeColumn));
}

void FilesModel::remove(const QModelIndex& index)
{
    // An index of another model, such as a proxy's, is ignored; callers must map it to this model
    // first.
    if (!index.isValid() || index.model() != this || index.row() >= rowCount())
        return;
    const int row = index.row();
    // Copied because the erase below destroys the row, while the path is still needed for the map
    // and the other rows.
    const fs::path removedPath = mRows[size_t(row)].logicalPath;

    beginRemoveRows(QModelIndex(), row, row);
    account(mRows[size_t(row)], -1);
    mRows.erase(mRows.begin() + row);
    mRowByKey.erase(pathKey(removedPath));
    // Rows behind the gap move up by one: after removing row 1, the entries for 2 and 3 become 1
    // and 2.
    for (auto& entry : mRowByKey) {
        if (entry.second > row)
            --entry.second;
    }
    endRemoveRows();

    // Rows the removed folder held become top-level again once no other listed folder holds them.
    // With "a", "a/b" and "a/b/c" listed, removing "a/b" leaves "a/b/c" included in "a".
    for (int other = 0; other < rowCount(); ++other) {
        FilesData& item = mRows[size_t(other)];
        if (item.includedIn.count(removedPath) != 0) {
            account(item, -1);
            item.includedIn.erase(removedPath);
            account(item, +1);
        }
    }
    if (rowCount() > 0)
        emit dataChanged(this->index(0, PathColumn), this->index(rowCount() - 1, TimeColumn));
    // Computed from scratch, because losing a row can make the common root deeper, which
    // extendLogicalRootPath cannot do.
    updateLogicalRootPath();
    updateTotals();
}

void FilesModel::clear()
{
    beginResetModel();
    mRows.clear();
    mRowByKey.clear();
    mTotals = Totals();
    endResetModel();
    updateTotals();
}

void FilesModel::setDirectorySize(const QPersistentModelIndex& index, qulonglong size)
{
    // A removed row or a cleared list invalidates the persistent index, so a size that arrives too
    // late is dropped here.
    if (!index.isValid() || index.model() != this)
        return;
    FilesData& item = mRows[size_t(index.row())];
    // The old size and status must leave the totals before they are overwritten, or sizesNotKnown
    // would never fall back to zero.
    account(item, -1);
    item.size = size;
    item.sizeStatus = FilesData::Known;
    account(item, +1);
    emit dataChanged(index, index);
    updateTotals();
}

// Appends to the list without clearing it first.
void FilesModel::topLevelItems(QList<FilesData>& items) const
{
    for (const FilesData& item : mRows) {
        if (item.includedIn.empty())
            items.append(item);
    }
}

// Adds (+1) or subtracts (-1) one row's share of the totals. It reads the row's present state, so
// any change to includedIn, size or status of a counted row needs a -1 call before and a +1 call
// after.
void FilesModel::account(const FilesData& item, int sign)
{
    if (!item.includedIn.empty())
        return;
    // As an unsigned number -1 is 2^64 - 1, and the sums wrap round: a count of 3 plus this step
    // is 2, and step * 10 takes 10 bytes off.
    const auto step = qulonglong(qlonglong(sign));
    mTotals.count += step;
    if (item.sizeStatus == FilesData::Known)
        mTotals.knownBytes += step * item.size;
    else
        mTotals.sizesNotKnown += step;
    if (item.type == FilesData::SymlinkType)
        mTotals.bareLinks += step;
}

// Shortens the root just enough to hold one more top-level path: root "x/a" and new path "x/b/f"
// leave "x". An empty root already holds everything.
void FilesModel::extendLogicalRootPath(const fs::path& logicalPath)
{
    if (!mLogicalRootPath.empty() && !startsWith(logicalPath, mLogicalRootPath))
        mLogicalRootPath = commonLeadingElements(mLogicalRootPath, logicalPath);
}

void FilesModel::updateLogicalRootPath()
{
    fs::path root;
    bool first = true;
    for (const FilesData& item : mRows) {
        if (!item.includedIn.empty())
            continue;
        if (first) {
            // Starts from the parent folder, so a single item "x/a/f" has root "x/a"; a further
            // top-level "x/b" shortens it to "x".
            root = item.logicalPath.parent_path();
            first = false;
        } else if (!startsWith(item.logicalPath, root)) {
            root = commonLeadingElements(root, item.logicalPath);
        }
        // An empty root cannot get shorter, so the remaining rows need no look.
        if (root.empty())
            break;
    }
    mLogicalRootPath = root;
}

// Emits all three signals on each call, changed or not. With files of 5 and 7 bytes and a folder
// still being calculated, all top-level, it sends size 0, count 3 and not ready; a partial sum is
// never sent.
void FilesModel::updateTotals()
{
    const bool allKnown = mTotals.sizesNotKnown == 0;
    emit sizeChanged(allKnown ? mTotals.knownBytes : 0);
    emit countChanged(mTotals.count);
    emit ready(mTotals.count > 0 && allKnown && mTotals.bareLinks == 0);
}
