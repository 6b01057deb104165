#pragma once

#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// Sorts the combined list and hides an incoming row whose transfer is also an outgoing row, so
// that a transfer between two monitored servers is listed once.
class AllTransfersProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit AllTransfersProxyModel(QObject* parent = nullptr);
    ~AllTransfersProxyModel() override;

    // The unfiltered outgoing list whose transfer ids hide incoming rows.
    void setOutgoingModel(QAbstractItemModel* model);

    void setSourceModel(QAbstractItemModel* model) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void rebuildOutgoingIds();
    void onOutgoingRowsChanged();
    void onOutgoingRowsInserted(const QModelIndex& parent, int first, int last);
    void holdSortValues();
    void dropSortValues();
    const QVariant* heldSortValue(const QModelIndex& cell) const;

    QPointer<QAbstractItemModel> mOutgoingModel;
    QSet<QString> mOutgoingIds;

    // Placing the rows the source inserted compares each of them many times, and every read of a
    // sort value passes through the concatenation, a column proxy and a filter. While no model can
    // have changed (from the source's rowsInserted up to this proxy's first signal), each row's
    // value is read once.
    QMetaObject::Connection mHoldConnection;
    QMetaObject::Connection mDropConnection;
    // The source while a hold is on; null otherwise.
    const QAbstractItemModel* mHeldSource = nullptr;
    mutable int mHeldColumn = -1;
    mutable int mHeldRole = -1;
    // By source row; empty where not read yet.
    mutable std::vector<std::optional<QVariant>> mHeldValues;
};
