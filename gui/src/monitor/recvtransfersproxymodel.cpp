/*
 * Filters incoming transfers by a search text and four sets of accepted column texts, and sorts
 * them by the model's Sort role. The setters store their value and invalidate the filter only if
 * it changed; filterAcceptsRow then combines them all. An empty set means that nothing is
 * selected, not that there is no restriction, so with the filter enabled it hides every row.
 */
#include "monitor/recvtransfersproxymodel.h"

#include "monitor/recvtransfersmodel.h"
#include "monitor/transferlistroles.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

RecvTransfersProxyModel::RecvTransfersProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(TransferListRole::Sort);
}

RecvTransfersProxyModel::~RecvTransfersProxyModel() = default;

void RecvTransfersProxyModel::setFilterEnabled(bool enabled)
{
    if (mFilterEnabled == enabled)
        return;
    mFilterEnabled = enabled;
    invalidateFilter();
}

void RecvTransfersProxyModel::setSearchText(const QString& text)
{
    if (mSearch.text() == text)
        return;
    mSearch = SearchText(text);
    invalidateFilter();
}

void RecvTransfersProxyModel::setDestinations(const std::set<QString>& values)
{
    replaceSet(mDestinations, values);
}

void RecvTransfersProxyModel::setSources(const std::set<QString>& values)
{
    replaceSet(mSources, values);
}

void RecvTransfersProxyModel::setStatuses(const std::set<QString>& values)
{
    replaceSet(mStatuses, values);
}

void RecvTransfersProxyModel::setUsers(const std::set<QString>& values)
{
    replaceSet(mUsers, values);
}

// Comparing first matters because invalidateFilter makes the proxy test its rows again.
void RecvTransfersProxyModel::replaceSet(std::set<QString>& stored, const std::set<QString>& values)
{
    if (stored == values)
        return;
    stored = values;
    invalidateFilter();
}

bool RecvTransfersProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = qobject_cast<const RecvTransfersModel*>(sourceModel());
    // With another kind of source model, or none, the cast gives null and rows pass unfiltered.
    if (!model || !mFilterEnabled)
        return true;
    // Each text at most once per row: the source and destination texts look up the Locations.
    std::array<std::optional<QString>, RecvTransfersModel::ColumnCount> texts;
    // The returned reference points into texts, so it is valid only during this call. The column
    // must be below ColumnCount, as the index is not checked.
    const auto text = [&](int column) -> const QString& {
        std::optional<QString>& cached = texts[size_t(column)];
        if (!cached)
            cached = model->displayString(sourceRow, column);
        return *cached;
    };
    // Each set is paired with the source model column it is compared with; these numbers must
    // follow any reordering of the columns.
    const std::pair<const std::set<QString>*, int> selections[] = {
        {&mSources, 3}, {&mDestinations, 4}, {&mStatuses, 2}, {&mUsers, 8},
    };
    // Every condition must hold, so their order changes no answer: the cheap ones first, then
    // the search, which turns most rows away while a text is typed, then the other texts.
    for (const auto& selection : selections) {
        if (selection.first->empty())
            return false;
    }
    if (!mSearch.isEmpty()) {
        const auto found = [&](int column) { return mSearch.foundIn(text(column)); };
        // One hit in these columns is enough. none_of stops at the first hit, so a match in column
        // 0 leaves the texts of 3 and 4 unbuilt here.
        const int columns[] = {0, 3, 4};
        if (std::none_of(std::begin(columns), std::end(columns), found))
            return false;
    }
    for (const auto& [values, column] : selections) {
        // The whole text must equal a member of the set, including case.
        if (!values->count(text(column)))
            return false;
    }
    return true;
}
