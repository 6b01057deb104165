/*
 * Stores the choices and the search text of a transfer list and filters the rows again when one of
 * them really changes. Setters may be called freely with unchanged values, because each compares
 * before it calls invalidateFilter, which tests the source rows anew.
 */
#include "core/monitor/transferlistproxymodel.h"

#include "core/monitor/transferlistroles.h"

TransferListProxyModel::TransferListProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(TransferListRole::Sort);
}

TransferListProxyModel::~TransferListProxyModel() = default;

void TransferListProxyModel::setFilterEnabled(bool enabled)
{
    if (mFilterEnabled == enabled)
        return;
    mFilterEnabled = enabled;
    invalidateFilter();
}

void TransferListProxyModel::setSearchText(const QString& text)
{
    // Compares the raw text first, so an unchanged search neither builds a new SearchText nor
    // filters again.
    if (mSearch.text() == text)
        return;
    mSearch = SearchText(text);
    invalidateFilter();
}

void TransferListProxyModel::setDestinations(const std::set<QString>& values)
{
    replaceSet(mDestinations, values);
}

void TransferListProxyModel::setSources(const std::set<QString>& values)
{
    replaceSet(mSources, values);
}

void TransferListProxyModel::setStatuses(const std::set<QString>& values)
{
    replaceSet(mStatuses, values);
}

void TransferListProxyModel::setUsers(const std::set<QString>& values)
{
    replaceSet(mUsers, values);
}

void TransferListProxyModel::replaceSet(std::set<QString>& stored, const std::set<QString>& values)
{
    // Compares whole sets, so the order in which the choices were made makes no difference.
    if (stored == values)
        return;
    stored = values;
    invalidateFilter();
}
