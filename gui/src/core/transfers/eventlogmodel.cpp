#include "core/transfers/eventlogmodel.h"

#include "core/monitor/transferstatus.h"

EventLogModel::EventLogModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

void EventLogModel::setEventLog(monitor::EventLogRef eventLog)
{
    beginResetModel();
    mEventLog = std::move(eventLog);
    endResetModel();
}

int EventLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !mEventLog ? 0 : int(mEventLog->events.size());
}

int EventLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QModelIndex EventLogModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    return createIndex(row, column);
}

QModelIndex EventLogModel::parent(const QModelIndex&) const
{
    return {};
}

QVariant EventLogModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !mEventLog || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const monitor::EventLog::Event& event = mEventLog->events[size_t(index.row())];
    switch (index.column()) {
    case 0:
        return microsToDateTime(event.timestamp).toString(QStringLiteral("dd-MMM-yyyy HH:mm:ss"));
    case 1:
        return event.name;
    case 2:
        return event.details;
    default:
        return {};
    }
}
