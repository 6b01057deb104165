#pragma once

#include "core/monitor/searchtext.h"

#include <QSortFilterProxyModel>
#include <QString>

#include <set>

// Filters and sorts the outgoing transfers by the selections of the transfers page. With the
// filter on, a row passes only when its texts are in every set (an empty set passes nothing) and
// its name, source or destination holds the search text.
class TransfersProxyModel : public QSortFilterProxyModel {
public:
    explicit TransfersProxyModel(QObject* parent = nullptr);
    ~TransfersProxyModel() override;

    void setFilterEnabled(bool enabled);
    void setSearchText(const QString& text);
    void setDestinations(const std::set<QString>& values);
    void setSources(const std::set<QString>& values);
    void setStatuses(const std::set<QString>& values);
    void setUrgencies(const std::set<QString>& values);
    void setUsers(const std::set<QString>& values);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void replaceSet(std::set<QString>& stored, const std::set<QString>& values);

    bool mFilterEnabled = false;
    SearchText mSearch;
    std::set<QString> mDestinations;
    std::set<QString> mSources;
    std::set<QString> mStatuses;
    std::set<QString> mUrgencies;
    std::set<QString> mUsers;
};
