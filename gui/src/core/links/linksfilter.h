#pragma once

#include <QSortFilterProxyModel>
#include <QString>

// Filters a link list by one search text: a group stays when its Location name or one of its
// links' tokens contains the text; a link stays when its group's name or its own token does.
// Sorts by LinkValueRole, so numbers sort as numbers.
class LinksFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit LinksFilter(QObject* parent = nullptr);

    const QString& filterText() const { return mFilterText; }
    // Stores the text and filters again when it differs; false when nothing changed.
    bool setFilterText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;

private:
    bool contains(const QModelIndex& index) const;
    bool anyTokenContains(const QModelIndex& group) const;

    QString mFilterText;
};
