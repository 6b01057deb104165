#pragma once

#include "core/monitor/transferlistroles.h"
#include "core/monitor/transferrowsmodel.h"
#include "core/values/texts/formatduration.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <QCoreApplication>

#include <array>
#include <optional>

// Where a transfers list shows the columns both lists show.
struct TransferListColumns {
    int name;
    int description;
    int status;
    int source;
    int destination;
    int progress;
    int percent;
    int size;
    int srcUser;
    int dstUser;
    int rate;
    int elapsed;
    int eta;
    int start;
};

// A transfer list's cells: the roles every list answers alike (texts, sort values, the status of
// the status and progress cells, the transfer id), and the columns both lists show alike (name,
// description, progress, percent, elapsed time, time left). The outgoing and the incoming list
// say what their other columns show.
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
            return hasDisplayText(column) ? QVariant(cellText(*t, column)) : QVariant();
        case Qt::DecorationRole:
            return decoration(*t, column);
        case Qt::ToolTipRole:
            return toolTip(*t, column);
        case TransferListRole::Sort:
            return cellSortValue(*t, column);
        case TransferListRole::Status:
            return column == mCommon.status || column == mCommon.progress ? QVariant(rowStatus(*t)) : QVariant();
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
        if (const std::optional<QString> title = commonTitle(section))
            return *title;
        return headerTexts().value(section);
    }

    // The cell's display text, as data() shows it; empty for a cell that shows none. For readers
    // of many cells (the filter) that need no QVariant.
    QString displayString(int row, int column) const
    {
        const Record* t = this->recordAt(row);
        return t && hasDisplayText(column) ? cellText(*t, column) : QString();
    }

protected:
    TransferListModel(int columnCount, int firstChangedColumn, const TransferListColumns& common, QObject* parent)
        : TransferRowsModel<Record>(columnCount, firstChangedColumn, parent), mCommon(common)
    {
    }

    // The titles of the list's other columns.
    virtual const QMap<int, QString>& headerTexts() const = 0;
    virtual bool hasDisplayText(int column) const = 0;
    // The text and sort value of the list's other columns; the sort value is invalid where the
    // text sorts.
    virtual QString displayText(const Record& transfer, int column) const = 0;
    virtual QVariant sortValue(const Record& transfer, int column) const = 0;
    virtual QVariant toolTip(const Record& transfer, int column) const = 0;
    virtual QVariant decoration(const Record&, int) const { return {}; }
    // The status the status and progress cells carry for the delegates.
    virtual int rowStatus(const Record& transfer) const = 0;

private:
    static QString durationText(int64_t ms) { return formatDuration(ms, 0, QStringLiteral("-")); }

    std::optional<QString> commonText(const Record& t, int column) const
    {
        if (column == mCommon.name)
            return QString::fromStdString(t.name());
        if (column == mCommon.description)
            return QString::fromStdString(t.description());
        if (column == mCommon.percent)
            return QStringLiteral("%1").arg(t.metrics.progress * 100, 0, 'f', 1);
        if (column == mCommon.elapsed)
            return durationText(t.metrics.elapsedMs);
        if (column == mCommon.eta)
            return durationText(t.metrics.etaMs);
        return std::nullopt;
    }

    QString cellText(const Record& t, int column) const
    {
        const std::optional<QString> common = commonText(t, column);
        return common ? *common : displayText(t, column);
    }

    QVariant cellSortValue(const Record& t, int column) const
    {
        if (column == mCommon.progress)
            return t.metrics.progress;
        if (column == mCommon.percent)
            return t.metrics.progress * 100;
        if (column == mCommon.elapsed)
            return static_cast<qlonglong>(t.metrics.elapsedMs);
        if (column == mCommon.eta)
            return static_cast<qlonglong>(t.metrics.etaMs);
        const QVariant own = sortValue(t, column);
        if (own.isValid() || !hasDisplayText(column))
            return own;
        return cellText(t, column);
    }

    std::optional<QString> commonTitle(int section) const
    {
        const std::array<std::pair<int, const char*>, 14> titles{{
            {mCommon.name, QT_TRANSLATE_NOOP("TransferListModel", "Name")},
            {mCommon.description, QT_TRANSLATE_NOOP("TransferListModel", "Description")},
            {mCommon.status, QT_TRANSLATE_NOOP("TransferListModel", "Status")},
            {mCommon.source, QT_TRANSLATE_NOOP("TransferListModel", "Source")},
            {mCommon.destination, QT_TRANSLATE_NOOP("TransferListModel", "Destination")},
            {mCommon.progress, QT_TRANSLATE_NOOP("TransferListModel", "Progress")},
            {mCommon.percent, QT_TRANSLATE_NOOP("TransferListModel", "%")},
            {mCommon.size, QT_TRANSLATE_NOOP("TransferListModel", "Size")},
            {mCommon.srcUser, QT_TRANSLATE_NOOP("TransferListModel", "Src. User")},
            {mCommon.dstUser, QT_TRANSLATE_NOOP("TransferListModel", "Dst. User")},
            {mCommon.rate, QT_TRANSLATE_NOOP("TransferListModel", "Rate")},
            {mCommon.elapsed, QT_TRANSLATE_NOOP("TransferListModel", "Elapsed")},
            {mCommon.eta, QT_TRANSLATE_NOOP("TransferListModel", "ETA")},
            {mCommon.start, QT_TRANSLATE_NOOP("TransferListModel", "Start")},
        }};
        for (const auto& [column, title] : titles) {
            if (column == section)
                return QCoreApplication::translate("TransferListModel", title);
        }
        return std::nullopt;
    }

    const TransferListColumns mCommon;
};
