#pragma once

#include <QSortFilterProxyModel>

// The file list's text filter: a row passes when either path contains the text, ignoring case.
class FilesListFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit FilesListFilter(QObject* parent = nullptr);

    const QString& filterText() const { return mFilterText; }
    // Re-filters only when the text changed.
    void setFilterText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;

private:
    QString mFilterText;
};
