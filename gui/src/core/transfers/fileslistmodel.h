#pragma once

#include "core/monitor/manifestinfo.h"

#include <QAbstractItemModel>

// The files of one transfer: size, source path, destination path and error. Sorting reads the
// edit role, so sizes and flags sort as numbers.
class FilesListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { SizeColumn = 0, SourceColumn, DestinationColumn, ErrorColumn, ColumnCount };

    explicit FilesListModel(QObject* parent = nullptr);

    void setFiles(monitor::ManifestFilesRef files);
    const monitor::ManifestFilesRef& files() const { return mFiles; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    monitor::ManifestFilesRef mFiles;
};

// The error text of a file's flags (the low 8 bits); the first matching bit wins.
QString fileErrorText(uint32_t flags);
