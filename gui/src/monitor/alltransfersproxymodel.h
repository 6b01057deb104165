#pragma once

#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>

// Sorts the combined list and hides an incoming row whose transfer is also an outgoing row, so
// that a transfer between two monitored servers is listed once.
class AllTransfersProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit AllTransfersProxyModel(QObject* parent = nullptr);
    ~AllTransfersProxyModel() override;

    // The unfiltered outgoing list whose transfer ids hide incoming rows.
    void setOutgoingModel(QAbstractItemModel* model);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void rebuildOutgoingIds();
    void onOutgoingRowsChanged();

    QPointer<QAbstractItemModel> mOutgoingModel;
    QSet<QString> mOutgoingIds;
};
