#pragma once

#include "core/monitor/transferlistroles.h"
#include "core/monitor/transferrowsmodel.h"

#include <QMap>
#include <QString>
#include <QVariant>

// A transfer list's cells: the roles every list answers alike (texts, sort values, the status of
// the status and progress cells, the transfer id) over what each list's columns show, which the
// outgoing and the incoming list say for themselves.
template <typename Record>
class TransferListModel : public TransferRowsModel<Record> {
public:
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        const Record* t = index.isValid() ? this->recordAt(index.row()) : nullptr;
        if (!t)
            return {};
        const int column = index.column();
        switch (role) {
        case Qt::DisplayRole:
            return hasDisplayText(column) ? QVariant(displayText(*t, column)) : QVariant();
        case Qt::DecorationRole:
            return decoration(*t, column);
        case Qt::ToolTipRole:
            return toolTip(*t, column);
        case TransferListRole::Sort:
            return sortValue(*t, column);
        case TransferListRole::Status:
            return isStatusCell(column) ? QVariant(rowStatus(*t)) : QVariant();
        case TransferListRole::TransferId:
            return QString::fromStdString(t->transferId);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation, int role = Qt::DisplayRole) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return headerTexts().value(section);
    }

    // The cell's display text, as data() shows it; empty for a cell that shows none. For readers
    // of many cells (the filter) that need no QVariant.
    QString displayString(int row, int column) const
    {
        const Record* t = this->recordAt(row);
        return t && hasDisplayText(column) ? displayText(*t, column) : QString();
    }

protected:
    using TransferRowsModel<Record>::TransferRowsModel;

    virtual const QMap<int, QString>& headerTexts() const = 0;
    virtual bool hasDisplayText(int column) const = 0;
    virtual QString displayText(const Record& transfer, int column) const = 0;
    virtual QVariant sortValue(const Record& transfer, int column) const = 0;
    virtual QVariant toolTip(const Record& transfer, int column) const = 0;
    virtual QVariant decoration(const Record&, int) const { return {}; }
    // The status and progress cells carry the row's status for the delegates.
    virtual bool isStatusCell(int column) const = 0;
    virtual int rowStatus(const Record& transfer) const = 0;
};
