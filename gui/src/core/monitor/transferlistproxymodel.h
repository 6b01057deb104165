#pragma once

#include "core/monitor/searchtext.h"
#include "core/monitor/transferfilter.h"

#include <QSortFilterProxyModel>
#include <QString>

#include <set>
#include <span>

// Filters and sorts a transfer list by the selections of the transfers page. With the filter on,
// a row passes only when its texts are in every set (an empty set passes nothing) and its name,
// source or destination holds the search text. Each list names the columns of its choices.
class TransferListProxyModel : public QSortFilterProxyModel {
public:
    ~TransferListProxyModel() override;

    void setFilterEnabled(bool enabled);
    void setSearchText(const QString& text);
    void setDestinations(const std::set<QString>& values);
    void setSources(const std::set<QString>& values);
    void setStatuses(const std::set<QString>& values);
    void setUsers(const std::set<QString>& values);

protected:
    explicit TransferListProxyModel(QObject* parent);

    // Stores a choice; the rows are filtered again when it changed.
    void replaceSet(std::set<QString>& stored, const std::set<QString>& values);
    // Whether the row of the list model passes the choices and the search in the given columns.
    template <typename Model>
    bool accepts(int sourceRow, std::span<const FilterChoice> choices, std::span<const int> searchedColumns) const
    {
        const auto* model = qobject_cast<const Model*>(sourceModel());
        if (!model || !mFilterEnabled)
            return true;
        return passesTransferFilter(*model, sourceRow, choices, mSearch, searchedColumns);
    }

    std::set<QString> mDestinations;
    std::set<QString> mSources;
    std::set<QString> mStatuses;
    std::set<QString> mUsers;

private:
    bool mFilterEnabled = false;
    SearchText mSearch;
};
