#pragma once

#include "core/monitor/manifestinfo.h"

#include <QSortFilterProxyModel>

#include <vector>

class FilesListModel;

// The file list's text filter: a row passes when either path contains the text, ignoring case.
// Lists run to millions of files, so rows are matched in parallel once per text and list, and
// sorting compares the raw values rather than item data.
class FilesListFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit FilesListFilter(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* model) override;

    const QString& filterText() const { return mFilterText; }
    // Re-filters only when the text changed.
    void setFilterText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    const std::vector<monitor::ManifestItem>* sourceFiles() const;
    void matchRows(const std::vector<monitor::ManifestItem>& files) const;

    // The source as a file list (null for any other model), looked up once: sorting a large
    // list asks for it at every comparison.
    const FilesListModel* mFilesModel = nullptr;
    QString mFilterText;
    // The rows that passed, for the list and text they were matched against.
    mutable std::vector<char> mAccepted;
    mutable monitor::ManifestFilesRef mMatchedFiles;
    mutable QString mMatchedText;
};
