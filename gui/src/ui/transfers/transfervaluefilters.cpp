#include "ui/transfers/transfervaluefilters.h"

#include "core/monitor/recvtransfersproxymodel.h"
#include "core/monitor/transfersproxymodel.h"
#include "ui/transfers/filtercombo.h"
#include "widgets/src/flagcombobox.h"

#include <QLineEdit>

namespace {

// Display-text columns of the value filters in the two list models.
namespace Outgoing {
constexpr int Status = 3;
constexpr int Source = 4;
constexpr int Destination = 5;
constexpr int DestinationUser = 10;
constexpr int Urgency = 13;
} // namespace Outgoing

namespace Incoming {
constexpr int Status = 2;
constexpr int Source = 3;
constexpr int Destination = 4;
constexpr int SourceUser = 8;
} // namespace Incoming

constexpr int kIncomingDirection = 1;

QString cellText(const QAbstractItemModel& model, int row, int column)
{
    return model.index(row, column).data(Qt::DisplayRole).toString();
}

} // namespace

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
}

void TransferValueFilters::setProxies(TransfersProxyModel* outgoing, RecvTransfersProxyModel* incoming)
{
    mProxyModel = outgoing;
    mRecvProxyModel = incoming;
}

void TransferValueFilters::refreshFilterCombos(const QAbstractItemModel& outgoing, const QAbstractItemModel& incoming,
                                               int direction)
{
    FilterValueMap sources, destinations, statuses, urgencies, users;
    const bool urgenciesShown = direction != kIncomingDirection;
    for (int row = 0; row < outgoing.rowCount(); ++row) {
        recordFilterValue(*mCombos.statuses->model(), statuses, cellText(outgoing, row, Outgoing::Status));
        recordFilterValue(*mCombos.users->model(), users, cellText(outgoing, row, Outgoing::DestinationUser));
        recordFilterValue(*mCombos.destinations->model(), destinations, cellText(outgoing, row, Outgoing::Destination));
        recordFilterValue(*mCombos.sources->model(), sources, cellText(outgoing, row, Outgoing::Source));
        if (urgenciesShown)
            recordFilterValue(*mCombos.urgencies->model(), urgencies, cellText(outgoing, row, Outgoing::Urgency));
    }
    for (int row = 0; row < incoming.rowCount(); ++row) {
        recordFilterValue(*mCombos.statuses->model(), statuses, cellText(incoming, row, Incoming::Status));
        recordFilterValue(*mCombos.users->model(), users, cellText(incoming, row, Incoming::SourceUser));
        recordFilterValue(*mCombos.sources->model(), sources, cellText(incoming, row, Incoming::Source));
        recordFilterValue(*mCombos.destinations->model(), destinations, cellText(incoming, row, Incoming::Destination));
    }

    bool changed = rebuildFilterCombo(mCombos.destinations, mDestinationValues, destinations);
    changed = rebuildFilterCombo(mCombos.sources, mSourceValues, sources) || changed;
    if (urgenciesShown)
        changed = rebuildFilterCombo(mCombos.urgencies, mUrgencyValues, urgencies) || changed;
    changed = rebuildFilterCombo(mCombos.statuses, mStatusValues, statuses) || changed;
    changed = rebuildFilterCombo(mCombos.users, mUserValues, users) || changed;
    if (changed)
        applyFilters();
}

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
    applyFilters();
}
