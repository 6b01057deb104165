#pragma once

#include "monitor/transfer.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

// The outgoing transfers, one row per transfer id, each row a shared snapshot of its latest
// record. Texts, icons and sort values are computed on demand; the transfers page feeds the rows.
class TransfersModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 19;

    explicit TransfersModel(QObject* parent = nullptr);
    ~TransfersModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void appendRow(std::shared_ptr<monitor::Transfer> transfer);
    // Replaces the row's record; repaints it only when the row's values changed.
    bool updateRow(int row, std::shared_ptr<monitor::Transfer> transfer);

    static QString sourceText(const monitor::Transfer& transfer);
    static QString destinationText(const monitor::Transfer& transfer);
    // The integrity column's icon; empty for none. Only "Pass" and "Fail" count as results of
    // a check the user ran.
    static QString integrityIconPath(const monitor::Transfer& transfer);

private:
    QVariant displayText(const monitor::Transfer& transfer, int column) const;
    QVariant sortValue(const monitor::Transfer& transfer, int column) const;
    QVariant toolTip(const monitor::Transfer& transfer, int column) const;
    QVariant decoration(const monitor::Transfer& transfer, int column) const;

    std::vector<std::shared_ptr<monitor::Transfer>> mRows;
};
