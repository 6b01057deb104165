#pragma once

#include <QSortFilterProxyModel>

// The type box and the search field of the watch-folder list: an entry row is shown when its
// Location name, watch folder or local folder contains the text and its direction is the chosen
// one; a Location or watch-folder row is shown when one of its entry rows is.
class WatchFoldersFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    static constexpr int AllDirections = 3;

    explicit WatchFoldersFilter(QObject* parent = nullptr);
    ~WatchFoldersFilter() override;

    // Each returns true when the value changed and the filter was invalidated.
    bool setFilterText(const QString& text);
    bool setDirection(int direction);

    QString mFilterText;
    int mDirection = AllDirections;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;

private:
    // The entry row `row` under the watch-folder row `folder` of the Location row `location`.
    bool entryMatches(const QModelIndex& location, const QModelIndex& folder, int row) const;
    bool folderMatches(const QModelIndex& location, const QModelIndex& folder) const;
};
