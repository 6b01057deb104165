/*
 * Decides which outgoing transfers are shown, using a search text and five sets of accepted column
 * texts, with sorting by the model's Sort role. Changes made through the setters take effect by
 * invalidating the filter, after which filterAcceptsRow judges the rows anew. Sets set while the
 * filter is disabled are kept and apply once it is enabled. From then on each set needs at least
 * one value, or no row passes.
 */
#include "monitor/transfersproxymodel.h"

#include "monitor/transferlistroles.h"
#include "monitor/transfersmodel.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

TransfersProxyModel::TransfersProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(TransferListRole::Sort);
}

TransfersProxyModel::~TransfersProxyModel() = default;

void TransfersProxyModel::setFilterEnabled(bool enabled)
{
    if (mFilterEnabled == enabled)
        return;
    mFilterEnabled = enabled;
    invalidateFilter();
}

void TransfersProxyModel::setSearchText(const QString& text)
{
    if (mSearch.text() == text)
        return;
    mSearch = SearchText(text);
    invalidateFilter();
}

void TransfersProxyModel::setDestinations(const std::set<QString>& values)
{
    replaceSet(mDestinations, values);
}

void TransfersProxyModel::setSources(const std::set<QString>& values)
{
    replaceSet(mSources, values);
}

void TransfersProxyModel::setStatuses(const std::set<QString>& values)
{
    replaceSet(mStatuses, values);
}

void TransfersProxyModel::setUrgencies(const std::set<QString>& values)
{
    replaceSet(mUrgencies, values);
}

void TransfersProxyModel::setUsers(const std::set<QString>& values)
{
    replaceSet(mUsers, values);
}

// Keeps the stored set and the filter result in step: the new values are in place before the
// filter is invalidated, and an equal set causes no work.
void TransfersProxyModel::replaceSet(std::set<QString>& stored, const std::set<QString>& values)
{
    if (stored == values)
        return;
    stored = values;
    invalidateFilter();
}

bool TransfersProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    // A null cast means there is no TransfersModel to read texts from, so the row is accepted.
    const auto* model = qobject_cast<const TransfersModel*>(sourceModel());
    if (!model || !mFilterEnabled)
        return true;
    // Each text at most once per row: the source and destination texts look up the Locations.
    std::array<std::optional<QString>, TransfersModel::ColumnCount> texts;
    const auto text = [&](int column) -> const QString& {
        // An optional tells a text not fetched yet from one that is fetched but empty, so empty
        // texts are cached too.
        std::optional<QString>& cached = texts[size_t(column)];
        if (!cached)
            cached = model->displayString(sourceRow, column);
        return *cached;
    };
    // The numbers are TransfersModel columns and differ from those of the incoming list: sources
    // are column 4 here.
    const std::pair<const std::set<QString>*, int> selections[] = {
        {&mDestinations, 5}, {&mSources, 4}, {&mStatuses, 3}, {&mUrgencies, 13}, {&mUsers, 10},
    };
    // Every condition must hold, so their order changes no answer: the cheap ones first, then
    // the search, which turns most rows away while a text is typed, then the other texts.
    for (const auto& selection : selections) {
        if (selection.first->empty())
            return false;
    }
    if (!mSearch.isEmpty()) {
        const auto found = [&](int column) { return mSearch.foundIn(text(column)); };
        // The row survives the search if any of these columns contains the text. Texts fetched for
        // columns 4 and 5 are reused by the set checks below.
        const int columns[] = {1, 4, 5};
        if (std::none_of(std::begin(columns), std::end(columns), found))
            return false;
    }
    for (const auto& [values, column] : selections) {
        // Values within a set are alternatives, while the sets all have to match: a row with an
        // accepted status but an unlisted user is hidden.
        if (!values->count(text(column)))
            return false;
    }
    return true;
}
