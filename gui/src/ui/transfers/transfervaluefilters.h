#pragma once

#include "core/transfers/filtervalues.h"

#include <QObject>

class FilterValueCounts;
class QAbstractItemModel;
class QLineEdit;
class RecvTransfersProxyModel;
class TransfersProxyModel;

namespace zx {
class FlagComboBox;
}

// The row filters of the transfers page: five value filters offering the values that occur in the
// lists, and the search box. They reach the lists only through the two filter proxies.
class TransferValueFilters : public QObject {
    Q_OBJECT
public:
    struct Combos {
        zx::FlagComboBox* sources = nullptr;
        zx::FlagComboBox* destinations = nullptr;
        zx::FlagComboBox* statuses = nullptr;
        zx::FlagComboBox* urgencies = nullptr;
        zx::FlagComboBox* users = nullptr;
    };

    TransferValueFilters(const Combos& combos, QLineEdit* search, QObject* parent);

    void setProxies(TransfersProxyModel* outgoing, RecvTransfersProxyModel* incoming);
    // The two list models whose values the filters offer; their rows are counted from here on.
    void setModels(const QAbstractItemModel* outgoing, const QAbstractItemModel* incoming);
    // Refills the value filters from the values the lists' rows show now; urgencies keep their
    // rows while direction is 1 (incoming).
    void refreshFilterCombos(int direction);
    void applyFilters();
    // Every value checked, no search text.
    void resetView();

private:
    enum Slot { Sources, Destinations, Statuses, Urgencies, Users };

    bool rebuild(Slot slot, FilterValueMap& current);
    zx::FlagComboBox* combo(Slot slot) const;
    void recountValues();

    Combos mCombos;
    QLineEdit* mSearch = nullptr;
    TransfersProxyModel* mProxyModel = nullptr;
    RecvTransfersProxyModel* mRecvProxyModel = nullptr;
    FilterValueMap mSourceValues;
    FilterValueMap mDestinationValues;
    FilterValueMap mStatusValues;
    FilterValueMap mUrgencyValues;
    FilterValueMap mUserValues;
    FilterValueCounts* mOutgoingCounts = nullptr;
    FilterValueCounts* mIncomingCounts = nullptr;
};
