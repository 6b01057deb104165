/*
 * Carries the choices in five value combos and a search box to the two filter proxies, and keeps
 * the combos filled with values found in the lists. Two FilterValueCounts, one for each list
 * model, supply the values; refreshFilterCombos merges them into the combos and reapplies the
 * filters if something changed. Edits by the user go straight to applyFilters. Nothing is filtered
 * before setProxies and nothing is refilled before setModels, so calls that come too early simply
 * return.
 */
#include "ui/transfers/transfervaluefilters.h"

#include "core/locations/locationmodel.h"
#include "core/monitor/recvtransfersproxymodel.h"
#include "core/monitor/transfersproxymodel.h"
#include "core/transfers/filtervaluecounts.h"
#include "ui/transfers/filtercombo.h"
#include "widgets/src/flagcombobox.h"

#include <QLineEdit>

#include <vector>

namespace {

// Display-text columns of the value filters in the two list models, in the order of the slots;
// incoming rows have no urgency.
const std::vector<int> kOutgoingColumns = {4, 5, 3, 13, 10};
// Both column lists are indexed by Slot, so their order has to follow that enum: slot 0, Sources,
// is column 4 for outgoing and 3 for incoming rows. The -1 holds the place of Urgencies, so that
// Users stays at slot 4.
const std::vector<int> kIncomingColumns = {3, 4, 2, -1, 8};

constexpr int kIncomingDirection = 1;

} // namespace

// The combos and the search box are used at once and must not be null. The connections made here
// can fire before the proxies are known; applyFilters ignores those calls.
TransferValueFilters::TransferValueFilters(const Combos& combos, QLineEdit* search, QObject* parent)
    : QObject(parent)
    , mCombos(combos)
    , mSearch(search)
{
    setUpValueFilter(mCombos.sources, tr("(No Sources)"), tr("All Sources"));
    setUpValueFilter(mCombos.destinations, tr("(No Destinations)"), tr("All Destinations"));
    setUpValueFilter(mCombos.urgencies, tr("(No Urgencies)"), tr("All Urgencies"));
    setUpValueFilter(mCombos.statuses, tr("(No Statuses)"), tr("All Statuses"));
    setUpValueFilter(mCombos.users, tr("(No Users)"), tr("All Users"));
    for (zx::FlagComboBox* combo :
         {mCombos.sources, mCombos.destinations, mCombos.urgencies, mCombos.statuses, mCombos.users})
        connect(combo, &zx::FlagComboBox::itemsChecked, this, &TransferValueFilters::applyFilters);

    mSearch->setPlaceholderText(tr("Search Name, Source, or Destination"));
    connect(mSearch, &QLineEdit::textChanged, this, &TransferValueFilters::applyFilters);

    // The Source and Destination texts show Location addresses.
    if (LocationModel* locations = LocationModel::sSingleton) {
        // These changes only mark the counts as outdated. The combos keep their rows until the
        // next refreshFilterCombos.
        connect(locations, &LocationModel::addressChanged, this, &TransferValueFilters::recountValues);
        connect(locations, &LocationModel::locationAdded, this, &TransferValueFilters::recountValues);
        connect(locations, &LocationModel::locationDeleted, this, &TransferValueFilters::recountValues);
    }
}

void TransferValueFilters::setProxies(TransfersProxyModel* outgoing, RecvTransfersProxyModel* incoming)
{
    mProxyModel = outgoing;
    mRecvProxyModel = incoming;
}

// Replaces the counters of the earlier models, if there were any; deleting null on the first call
// does nothing. The new ones are children of this object and go with it. The combos are not
// refilled here, so refreshFilterCombos has to follow.
void TransferValueFilters::setModels(const QAbstractItemModel* outgoing, const QAbstractItemModel* incoming)
{
    delete mOutgoingCounts;
    delete mIncomingCounts;
    mOutgoingCounts = new FilterValueCounts(outgoing, kOutgoingColumns, this);
    mIncomingCounts = new FilterValueCounts(incoming, kIncomingColumns, this);
}

void TransferValueFilters::refreshFilterCombos(int direction)
{
    if (!mOutgoingCounts || !mIncomingCounts)
        return;
    // In the lines below, rebuild stands to the left of ||, so it runs even when an earlier combo
    // has already changed. With the operands swapped, the first change would short-circuit the
    // remaining rebuilds and leave their combos outdated.
    bool changed = rebuild(Destinations, mDestinationValues);
    changed = rebuild(Sources, mSourceValues) || changed;
    if (direction != kIncomingDirection)
        changed = rebuild(Urgencies, mUrgencyValues) || changed;
    changed = rebuild(Statuses, mStatusValues) || changed;
    changed = rebuild(Users, mUserValues) || changed;
    // The proxies are updated once for all the combos together, and not at all if no combo
    // changed.
    if (changed)
        applyFilters();
}

// Offers the values that rows of either list show, each with the state its row has now.
bool TransferValueFilters::rebuild(Slot slot, FilterValueMap& current)
{
    zx::FlagComboBox* filter = combo(slot);
    FilterValueMap next;
    // The values of both lists go into one map. Only the keys matter here; how many rows show a
    // value is not used.
    for (FilterValueCounts* counts : {mOutgoingCounts, mIncomingCounts}) {
        const QHash<QString, int>& values = counts->counts(slot);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            recordFilterValue(*filter->model(), next, it.key());
    }
    return rebuildFilterCombo(filter, current, next);
}

// Users leaves the switch and shares the final return, so there is a return on each path without a
// default label that would hide a newly added slot.
zx::FlagComboBox* TransferValueFilters::combo(Slot slot) const
{
    switch (slot) {
    case Sources:
        return mCombos.sources;
    case Destinations:
        return mCombos.destinations;
    case Statuses:
        return mCombos.statuses;
    case Urgencies:
        return mCombos.urgencies;
    case Users:
        break;
    }
    return mCombos.users;
}

void TransferValueFilters::recountValues()
{
    for (FilterValueCounts* counts : {mOutgoingCounts, mIncomingCounts}) {
        if (counts)
            counts->invalidate();
    }
}

// Reads the whole filter state and hands it over in full, so it can be called after any single
// change. Both proxies must be set, or neither is touched.
void TransferValueFilters::applyFilters()
{
    if (!mProxyModel || !mRecvProxyModel)
        return;
    const std::set<QString> destinations = mCombos.destinations->checkedItems();
    const std::set<QString> sources = mCombos.sources->checkedItems();
    const std::set<QString> statuses = mCombos.statuses->checkedItems();
    const std::set<QString> users = mCombos.users->checkedItems();
    const std::set<QString> urgencies = mCombos.urgencies->checkedItems();
    const QString search = mSearch->text();

    mProxyModel->setDestinations(destinations);
    mProxyModel->setSources(sources);
    // Goes to the outgoing proxy only, as incoming rows have no urgency to compare.
    mProxyModel->setUrgencies(urgencies);
    mProxyModel->setStatuses(statuses);
    mProxyModel->setUsers(users);
    mProxyModel->setSearchText(search);
    mRecvProxyModel->setSources(sources);
    mRecvProxyModel->setDestinations(destinations);
    mRecvProxyModel->setStatuses(statuses);
    mRecvProxyModel->setUsers(users);
    mRecvProxyModel->setSearchText(search);
}

void TransferValueFilters::resetView()
{
    for (zx::FlagComboBox* combo :
         {mCombos.sources, mCombos.destinations, mCombos.urgencies, mCombos.statuses, mCombos.users})
        combo->setItemChecked(0);
    mSearch->clear();
    // clear() emits textChanged only if there was text, so the filters are applied here for a box
    // that was already empty.
    applyFilters();
}
