#pragma once

#include "apiclient/FileListing.h"
#include "core/diagnostics/rowcomparison.h"
#include "core/monitor/manifestinfo.h"

#include <QAbstractListModel>
#include <QIcon>

#include <memory>
#include <vector>

using FileListingsRef = std::shared_ptr<std::vector<zx::velmorant::FileListing>>;

// The integrity check's table: one row per manifest file, the source side, the result and the
// destination side in nine columns. Row i pairs manifest item i with listing i of each side;
// nothing is cached, every call compares the row again.
class FilesHashListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Column {
        SourceFile = 0, SourceModified, SourceSize, SourceChecksum, Result,
        DestinationFile, DestinationModified, DestinationSize, DestinationChecksum, ColumnCount
    };
    enum Role {
        SortRole = Qt::UserRole + 1,
        ElideRole = Qt::UserRole + 2,
        PaletteRole = Qt::UserRole + 3,
        ExportRole = Qt::UserRole + 4,
        ChangedRole = Qt::UserRole + 5,
    };

    explicit FilesHashListModel(QObject* parent = nullptr);

    // Inside one model reset; the lists are shared, not copied.
    void setLists(monitor::ManifestFilesRef manifest, FileListingsRef sourceListings,
                  FileListingsRef destinationListings);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    using Entry = zx::velmorant::FileListing::Entry;

    static const Entry* firstEntry(const FileListingsRef& listings, int row);
    QVariant displayValue(int column, const monitor::ManifestItem& item, const Entry* source,
                          const Entry* destination, const RowComparison& row) const;
    QVariant toolTip(int column, const monitor::ManifestItem& item, const Entry* source, const Entry* destination,
                     const RowComparison& row) const;
    QVariant sortValue(int column, const monitor::ManifestItem& item, const Entry* source, const Entry* destination,
                       const RowComparison& row) const;
    QVariant decoration(int column, const RowComparison& row) const;
    static QVariant palette(const RowComparison& row);
    static bool changed(int column, const RowComparison& row);

    monitor::ManifestFilesRef mManifest;
    FileListingsRef mSourceListings;
    FileListingsRef mDestinationListings;
    QIcon mChangedIcon;
};

// True when every row's result is "match" (also for a model without rows).
bool allRowsMatch(const QAbstractItemModel* model);
// True when any row has a source time, source size or destination size that changed.
bool anyValueChanged(const QAbstractItemModel* model);
