#pragma once

#include <QSortFilterProxyModel>
#include <QString>

#include <vector>

// The integrity check's sorting proxy. The table model recomputes every row on each call, so
// the proxy reads each row's sort value once per sort and compares the copies; a plain proxy
// would ask the model twice per comparison.
class IntegritySortProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit IntegritySortProxyModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* model) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    struct Key {
        bool valid = false;
        bool numeric = false;
        qulonglong number = 0;
        QString text;
    };

    void buildKeys(int column) const;
    void dropKeys();

    mutable std::vector<Key> mKeys;
    mutable int mKeyColumn = -1;
};
