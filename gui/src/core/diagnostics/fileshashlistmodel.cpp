/*
 * Turns a manifest and the file listings of two sides into table cells that show where the files
 * depart from the manifest. data() is the hub: it picks the row's manifest item and the first
 * entry of each listing, has RowComparison judge them, and passes the verdict to the helper for
 * the requested role. setLists() replaces the data; the row count follows the manifest alone, but
 * cells have values only when all three lists are present. The free functions at the end query a
 * model through its indexes and roles, so a proxy that keeps the columns works too.
 */
#include "core/diagnostics/fileshashlistmodel.h"

#include "widgets/theme/themecolors.h"
#include "widgets/theme/themeicons.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPalette>

#include <cstdint>

namespace {

QString localTime(int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString sizeText(uint64_t size)
{
    // %L1 groups digits by the default locale: 1234567 reads "1,234,567" in English.
    return QStringLiteral("%L1").arg(static_cast<qulonglong>(size));
}

// Indexed by Column, so the order must follow that enum, including the slot for Result that
// headerData() never reads. The texts are only marked here; tr() looks them up later under the
// same context, the class name.
const char* const kHeaders[FilesHashListModel::ColumnCount] = {
    QT_TRANSLATE_NOOP("FilesHashListModel", "Source File"),
    QT_TRANSLATE_NOOP("FilesHashListModel", "Last Modified"),
    QT_TRANSLATE_NOOP("FilesHashListModel", "Size (bytes)"),
    QT_TRANSLATE_NOOP("FilesHashListModel", "Checksum"),
    "",
    QT_TRANSLATE_NOOP("FilesHashListModel", "Destination File"),
    QT_TRANSLATE_NOOP("FilesHashListModel", "Last Modified"),
    QT_TRANSLATE_NOOP("FilesHashListModel", "Size (bytes)"),
    QT_TRANSLATE_NOOP("FilesHashListModel", "Checksum"),
};

// Marks the status words for translation; RowComparison hands out the untranslated ones.
[[maybe_unused]] const char* const kStatusWords[] = {
    QT_TRANSLATE_NOOP("FilesHashListModel", "match"),
    QT_TRANSLATE_NOOP("FilesHashListModel", "file missing"),
    QT_TRANSLATE_NOOP("FilesHashListModel", "mismatch"),
};

} // namespace

FilesHashListModel::FilesHashListModel(QObject* parent)
    : QAbstractListModel(parent)
    , mChangedIcon(AppTheme::icon(QStringLiteral(":/application/integrity-fail")))
{
}

void FilesHashListModel::setLists(monitor::ManifestFilesRef manifest, FileListingsRef sourceListings,
                                  FileListingsRef destinationListings)
{
    // All three lists change between begin and end, so no view pairs a row of the new manifest
    // with an old listing, and views drop indexes that may no longer exist.
    beginResetModel();
    mManifest = std::move(manifest);
    mSourceListings = std::move(sourceListings);
    mDestinationListings = std::move(destinationListings);
    endResetModel();
}

QModelIndex FilesHashListModel::index(int row, int column, const QModelIndex& parent) const
{
    // The table is flat, so a valid parent has no children to offer. Without a manifest rowCount()
    // is 0 and any row is refused.
    if (parent.isValid() || column < 0 || column >= ColumnCount || row < 0 || row >= rowCount())
        return {};
    return createIndex(row, column);
}

QModelIndex FilesHashListModel::parent(const QModelIndex&) const
{
    return {};
}

int FilesHashListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !mManifest)
        return 0;
    // Listings have no say in the number of rows; one that is too short only leaves its side of
    // the later rows absent.
    return static_cast<int>(mManifest->size());
}

// Widens the list model's single column to the full table. The parent can be ignored because
// rowCount() already reports no rows below an item.
int FilesHashListModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QVariant FilesHashListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return section == Result ? QString() : tr(kHeaders[section]);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    // An export has a title for the result column, which the header on screen leaves blank.
    case ExportRole:
        return section == Result ? tr("Result") : tr(kHeaders[section]);
    default:
        return {};
    }
}

// A short listing vector (a server that answered fewer paths) leaves the side absent rather
// than reading past its end.
const FilesHashListModel::Entry* FilesHashListModel::firstEntry(const FileListingsRef& listings, int row)
{
    if (row < 0 || static_cast<size_t>(row) >= listings->size())
        return nullptr;
    // Only the first file of a listing counts. The pointer leads into the shared vector, so it
    // must not outlive that list; null means the side is absent.
    const auto& files = (*listings)[static_cast<size_t>(row)].files;
    return files.empty() ? nullptr : &files.front();
}

QVariant FilesHashListModel::data(const QModelIndex& index, int role) const
{
    // Rows exist as soon as there is a manifest, so a missing listing has to be caught here,
    // before firstEntry() dereferences it.
    if (!index.isValid() || !mManifest || !mSourceListings || !mDestinationListings)
        return {};
    const int rowNumber = index.row();
    // Protects the manifest access below from an index made before setLists() installed a shorter
    // manifest.
    if (rowNumber >= rowCount())
        return {};
    const monitor::ManifestItem& item = (*mManifest)[static_cast<size_t>(rowNumber)];
    const Entry* source = firstEntry(mSourceListings, rowNumber);
    const Entry* destination = firstEntry(mDestinationListings, rowNumber);
    const RowComparison row = RowComparison::compare(item, source, destination);
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        return displayValue(column, item, source, destination, row);
    case Qt::DecorationRole:
        return decoration(column, row);
    case Qt::ToolTipRole:
        return toolTip(column, item, source, destination, row);
    case Qt::TextAlignmentRole: {
        Qt::Alignment horizontal = Qt::AlignLeft;
        if (column == SourceModified || column == Result || column == DestinationModified)
            horizontal = Qt::AlignHCenter;
        else if (column == SourceSize || column == DestinationSize)
            horizontal = Qt::AlignRight;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    case SortRole:
        return sortValue(column, item, source, destination, row);
    // Times and the result sign are never shortened, sizes lose their leading digits first, and
    // paths and checksums keep both their beginning and their end.
    case ElideRole:
        if (column == SourceModified || column == Result || column == DestinationModified)
            return static_cast<int>(Qt::ElideNone);
        if (column == SourceSize || column == DestinationSize)
            return static_cast<int>(Qt::ElideLeft);
        return static_cast<int>(Qt::ElideMiddle);
    case PaletteRole:
        return palette(row);
    // Sizes leave as plain numbers, 1234567 instead of "1,234,567", and the result as its status
    // word instead of a sign; other columns export what they display.
    case ExportRole:
        if (column == SourceSize || column == Result || column == DestinationSize)
            return sortValue(column, item, source, destination, row);
        return displayValue(column, item, source, destination, row);
    case ChangedRole:
        return changed(column, row);
    default:
        return {};
    }
}

QVariant FilesHashListModel::displayValue(int column, const monitor::ManifestItem& item, const Entry* source,
                                          const Entry* destination, const RowComparison& row) const
{
    // Columns 0 to 3 read the source entry, those after Result the destination entry. Result
    // itself lands on the destination side too, but its case does not use it.
    const Entry* side = column < Result ? source : destination;
    switch (column) {
    case SourceFile:
        return item.srcPath;
    case DestinationFile:
        return item.destPath;
    case Result:
        // Every status other than Match shares one sign, so a missing file looks like a mismatch
        // here; the sort value tells them apart.
        return row.status == RowComparison::Status::Match ? QStringLiteral("=") : QStringLiteral("\u2260");
    case SourceModified:
    case DestinationModified:
        return side ? localTime(side->mtime) : QString();
    case SourceSize:
    case DestinationSize:
        return side ? sizeText(side->size) : QString();
    // Only the two checksum columns get this far.
    default:
        return side ? QString::fromStdString(side->hash) : QString();
    }
}

QVariant FilesHashListModel::toolTip(int column, const monitor::ManifestItem& item, const Entry* source,
                                     const Entry* destination, const RowComparison& row) const
{
    // The branches on changed flags dereference the entry directly, so they rely on a flag being
    // raised only for a side that has one. The manifest time is divided by a million to match the
    // seconds of mtime: 1700000000000000 becomes 1700000000.
    if (column == SourceModified && row.sourceModifiedChanged)
        return tr("%1 (expected %2)")
            .arg(localTime(source->mtime), localTime(static_cast<int64_t>(item.modificationTime / 1000000)));
    if (column == SourceSize && row.sourceSizeChanged)
        return tr("%L1 (expected %L2)")
            .arg(static_cast<qulonglong>(source->size))
            .arg(static_cast<qulonglong>(item.fileSize));
    if (column == DestinationSize && row.destinationSizeChanged)
        return tr("%L1 (expected %L2)")
            .arg(static_cast<qulonglong>(destination->size))
            .arg(static_cast<qulonglong>(item.fileSize));
    // The flag does not say which side lacks its checksum, so both checksum cells and the result
    // carry the same explanation.
    if (row.checksumMissing && (column == Result || column == SourceChecksum || column == DestinationChecksum))
        return tr("checksum not available");
    // Repeating the cell's text lets the user read in full what the elide mode cut short.
    return displayValue(column, item, source, destination, row);
}

QVariant FilesHashListModel::sortValue(int column, const monitor::ManifestItem& item, const Entry* source,
                                       const Entry* destination, const RowComparison& row) const
{
    // Times and sizes are returned as numbers because their display text would sort wrongly: as
    // text, "900" comes after "1,000". An absent side gives an invalid QVariant, not zero, so it
    // stays distinct from an empty file.
    const Entry* side = column < Result ? source : destination;
    switch (column) {
    case SourceModified:
    case DestinationModified:
        return side ? QVariant::fromValue(static_cast<qulonglong>(side->mtime)) : QVariant();
    case SourceSize:
    case DestinationSize:
        return side ? QVariant::fromValue(static_cast<qulonglong>(side->size)) : QVariant();
    case Result:
        return tr(row.statusWord());
    default:
        return displayValue(column, item, source, destination, row);
    }
}

QVariant FilesHashListModel::decoration(int column, const RowComparison& row) const
{
    // Uses the same test as ChangedRole, so the icon appears on exactly the cells that
    // anyValueChanged() looks for.
    return changed(column, row) ? QVariant(mChangedIcon) : QVariant();
}

QVariant FilesHashListModel::palette(const RowComparison& row)
{
    if (row.status == RowComparison::Status::Match)
        return {};
    // Until the theme has built its palette, the application's own serves as the base; only the
    // text colours are replaced.
    QPalette palette = AppTheme::paletteBuilt ? AppTheme::palette : QGuiApplication::palette();
    const QColor colour = AppTheme::color(row.status == RowComparison::Status::Mismatch ? "accent_4" : "accent_3");
    // HighlightedText is included so that a selected row keeps its status colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::HighlightedText})
        palette.setColor(role, colour);
    return palette;
}

bool FilesHashListModel::changed(int column, const RowComparison& row)
{
    switch (column) {
    case SourceModified:
        return row.sourceModifiedChanged;
    case SourceSize:
        return row.sourceSizeChanged;
    case DestinationSize:
        return row.destinationSizeChanged;
    // This covers the destination's modification time as well: it is displayed, but never marked
    // as changed.
    default:
        return false;
    }
}

bool allRowsMatch(const QAbstractItemModel* model)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, FilesHashListModel::Result).data(FilesHashListModel::SortRole).toString() != "match")
            return false;
    }
    return true;
}

bool anyValueChanged(const QAbstractItemModel* model)
{
    // These are the columns for which changed() can return true; a case added there needs its
    // column here, or the change goes unnoticed.
    const int columns[] = {FilesHashListModel::SourceModified, FilesHashListModel::SourceSize,
                           FilesHashListModel::DestinationSize};
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column : columns) {
            if (model->index(row, column).data(FilesHashListModel::ChangedRole).toBool())
                return true;
        }
    }
    // Also the answer for a model without rows.
    return false;
}
