#pragma once

#include <QSortFilterProxyModel>

// The sorted view of the Location model: the Local Location stays on top in either order.
class LocationProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit LocationProxyModel(QObject* parent = nullptr);
    ~LocationProxyModel() override;

    static LocationProxyModel* sSingleton;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
