#pragma once

#include "monitor/recvtransfer.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

// The incoming transfers, one row per transfer id, each row a shared snapshot of its latest
// record. Texts and sort values are computed on demand; the transfers page feeds the rows.
class RecvTransfersModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 15;

    explicit RecvTransfersModel(QObject* parent = nullptr);
    ~RecvTransfersModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void appendRow(std::shared_ptr<monitor::RecvTransfer> transfer);
    // Replaces the row's record; repaints it only when the row's values changed.
    bool updateRow(int row, std::shared_ptr<monitor::RecvTransfer> transfer);

    static QString sourceText(const monitor::RecvTransfer& transfer);
    static QString destinationText(const monitor::RecvTransfer& transfer);

private:
    QVariant displayText(const monitor::RecvTransfer& transfer, int column) const;
    QVariant sortValue(const monitor::RecvTransfer& transfer, int column) const;

    std::vector<std::shared_ptr<monitor::RecvTransfer>> mRows;
};
