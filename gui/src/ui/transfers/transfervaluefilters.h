#pragma once

#include "core/transfers/filtervalues.h"

#include <QObject>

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
    // Refills the value filters from the lists' rows; urgencies keep their rows while incoming is 1.
    void refreshFilterCombos(const QAbstractItemModel& outgoing, const QAbstractItemModel& incoming, int direction);
    void applyFilters();
    // Every value checked, no search text.
    void resetView();

private:
    Combos mCombos;
    QLineEdit* mSearch = nullptr;
    TransfersProxyModel* mProxyModel = nullptr;
    RecvTransfersProxyModel* mRecvProxyModel = nullptr;
    FilterValueMap mSourceValues;
    FilterValueMap mDestinationValues;
    FilterValueMap mStatusValues;
    FilterValueMap mUrgencyValues;
    FilterValueMap mUserValues;
};
