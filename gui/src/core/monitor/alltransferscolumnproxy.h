#pragma once

#include <QAbstractProxyModel>
#include <QList>
#include <QPersistentModelIndex>

// Maps the columns of one direction's transfer list onto the 17 columns of the combined list.
// Rows are the source's rows; columns the source lacks stay empty.
class AllTransfersColumnProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 17;

    explicit AllTransfersColumnProxy(QObject* parent = nullptr);
    ~AllTransfersColumnProxy() override;

    void setOutgoing(bool outgoing) { mOutgoing = outgoing; }
    bool isOutgoing() const { return mOutgoing; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void setSourceModel(QAbstractItemModel* sourceModel) override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

    // The source column of a combined column; -1 when the source has none.
    int sourceColumn(int column) const;

private:
    void connectSource(QAbstractItemModel* source);
    void onSourceLayoutAboutToBeChanged();
    void onSourceLayoutChanged();

    bool mOutgoing = false;
    // The source's row count as last announced: every index and mapping through the combined
    // list asks for it, and asking a filtering source costs a mapping lookup each time.
    int mRowCount = 0;
    // Persistent indexes of this proxy held across a source re-sort, with the source row each stood on.
    QModelIndexList mLayoutProxyIndexes;
    QList<QPersistentModelIndex> mLayoutSourceRows;
};
