/*
 * Presents a shared list of files as a flat, read-only table. The model holds a reference to the
 * list and builds cell values on request, so nothing is stored per row. Each cell has two forms:
 * the display role gives text for the reader, and the edit role gives raw numbers for size and
 * error. setFiles swaps the whole list and resets the model; there is no path for partial changes.
 */
#include "core/transfers/fileslistmodel.h"

#include "core/values/texts/bytesize.h"

FilesListModel::FilesListModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

QString fileErrorText(uint32_t flags)
{
    // Tested from the lowest bit upwards: 0x28 holds both 0x08 and 0x20 and gives "Skipped". Flags
    // with none of the tested bits give an empty text.
    if (flags & 0x08)
        return FilesListModel::tr("Skipped");
    if (flags & 0x10)
        return FilesListModel::tr("Read file error");
    if (flags & 0x20)
        return FilesListModel::tr("Source file size changed");
    if (flags & 0x40)
        return FilesListModel::tr("Write file error");
    if (flags & 0x80)
        return FilesListModel::tr("Destination file size changed");
    return {};
}

void FilesListModel::setFiles(monitor::ManifestFilesRef files)
{
    // rowCount() reads mFiles, so the swap must lie between the two reset calls. A null list gives
    // an empty table.
    beginResetModel();
    mFiles = std::move(files);
    endResetModel();
}

int FilesListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !mFiles ? 0 : int(mFiles->size());
}

int FilesListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QModelIndex FilesListModel::index(int row, int column, const QModelIndex& parent) const
{
    // Checked directly: sorting a large list asks for an index per comparison.
    if (parent.isValid() || !mFiles || row < 0 || size_t(row) >= mFiles->size() || column < 0
        || column >= ColumnCount)
        return {};
    // Carries no internal pointer: the row alone leads to the file.
    return createIndex(row, column);
}

QModelIndex FilesListModel::parent(const QModelIndex&) const
{
    return {};
}

QVariant FilesListModel::data(const QModelIndex& index, int role) const
{
    // Must come before the vector access, since it bounds the row.
    if (!mFiles || !checkIndex(index, CheckIndexOption::IndexIsValid)
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const monitor::ManifestItem& item = (*mFiles)[size_t(index.row())];
    const bool display = role == Qt::DisplayRole;
    switch (index.column()) {
    case SizeColumn:
        // The mark for an unknown size; the cell stays blank in both roles rather than showing a
        // huge number.
        if (item.fileSize == UINT64_MAX)
            return {};
        return display ? QVariant(ByteSize{item.fileSize, 2}.toString()) : QVariant(qulonglong(item.fileSize));
    case SourceColumn:
        return item.srcPath;
    case DestinationColumn:
        return item.destPath;
    case ErrorColumn: {
        // Higher bits are cut off here, so they affect neither the text nor the sort value.
        const uint32_t flags = item.flags() & 0xFF;
        return display ? QVariant(fileErrorText(flags)) : QVariant(uint(flags));
    }
    default:
        return {};
    }
}

QVariant FilesListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case SizeColumn:
        return tr("Size");
    case SourceColumn:
        return tr("Source Path");
    case DestinationColumn:
        return tr("Destination Path");
    case ErrorColumn:
        return tr("Error");
    default:
        return {};
    }
}
