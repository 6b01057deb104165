#pragma once

#include "core/values/filesdata.h"
#include "core/values/statusmessage.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QPersistentModelIndex>

#include <map>
#include <string>
#include <vector>

// The send side's flat list of chosen items (Path, Size, Time). It works out which items lie
// inside listed folders, the folder that holds all top-level items, and the totals that decide
// whether a transfer may start. Folder sizes come from the owner's size request through
// directoryAdded and setDirectorySize.
class FilesModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { PathColumn = 0, SizeColumn = 1, TimeColumn = 2 };
    enum Role { TypeRole = Qt::UserRole + 1, IncludedRole = Qt::UserRole + 2, SizeStatusRole = Qt::UserRole + 3 };

    explicit FilesModel(QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void addItems(const QList<FilesData>& items);
    // Skipped (totals still emitted) when its logical path is listed already.
    void addItem(FilesData item);
    void remove(const QModelIndex& index);
    void clear();
    void setDirectorySize(const QPersistentModelIndex& index, qulonglong size);

    void topLevelItems(QList<FilesData>& items) const;
    const FilesData& itemAt(int row) const { return mRows.at(size_t(row)); }
    const boost::filesystem::path& logicalRootPath() const { return mLogicalRootPath; }
    void updateTotals();

signals:
    void ready(bool ready);
    void countChanged(qulonglong count);
    void sizeChanged(qulonglong bytes);
    void directoryAdded(boost::filesystem::path path, QPersistentModelIndex idx);
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

private:
    // Sums over the top-level rows, kept up to date row by row so that adding stays cheap.
    struct Totals {
        qulonglong count = 0;
        qulonglong knownBytes = 0;
        qulonglong sizesNotKnown = 0;
        qulonglong bareLinks = 0; // rows whose target is neither file nor folder
    };

    void account(const FilesData& item, int sign);
    bool includeOlderRows(int folderRow);
    void includeIn(int row, const boost::filesystem::path& folder);
    void extendLogicalRootPath(const boost::filesystem::path& logicalPath);
    void updateLogicalRootPath();
    QString toolTip(const FilesData& item) const;
    QVariant decoration(const FilesData& item, int column) const;

    std::vector<FilesData> mRows;
    // Every row's logical path as a key whose byte order is the path's element order, so the
    // rows inside a folder follow it as one range.
    std::map<std::string, int> mRowByKey;
    Totals mTotals;
    QIcon mBlankIcon;
    QIcon mFolderIcon;
    QIcon mLinkIcon;
    QIcon mShareFolderIcon;
    QIcon mWatchFolderIcon;
    QIcon mWarningIcon;
    QIcon mBusyIcon;
    boost::filesystem::path mLogicalRootPath;
};
