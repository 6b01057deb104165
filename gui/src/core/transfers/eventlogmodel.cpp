/*
 * Presents a shared event log as a flat, read-only table. setEventLog is the one way in: it
 * compares the new log with the shown one and either announces the added rows or resets the model.
 * The other methods read straight from the held log, so the log must be swapped inside the
 * matching begin and end calls.
 */
#include "core/transfers/eventlogmodel.h"

#include "core/monitor/transferstatus.h"

EventLogModel::EventLogModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

// A fresh copy of the same log that only grew: its new events are inserted, so the view keeps
// its selection and scroll position and does not lay out every row again.
bool EventLogModel::extendsShownLog(const monitor::EventLog& eventLog) const
{
    // Also makes the accesses below valid: past this point both logs have at least one event, and
    // the new one reaches the last shown index.
    if (!mEventLog || mEventLog->events.empty() || eventLog.events.size() < mEventLog->events.size())
        return false;
    const auto same = [](const monitor::EventLog::Event& a, const monitor::EventLog::Event& b) {
        return a.timestamp == b.timestamp && a.name == b.name && a.details == b.details;
    };
    // Two comparisons suffice however long the log is. With 5 events shown and 8 handed over,
    // events 0 and 4 are compared.
    const size_t last = mEventLog->events.size() - 1;
    return same(mEventLog->events.front(), eventLog.events.front()) && same(mEventLog->events[last], eventLog.events[last]);
}

void EventLogModel::setEventLog(monitor::EventLogRef eventLog)
{
    if (eventLog && extendsShownLog(*eventLog)) {
        const int oldCount = int(mEventLog->events.size());
        const int newCount = int(eventLog->events.size());
        // Growing from 5 to 8 events announces rows 5 to 7. With equal counts no rows are
        // announced, as an empty range would be invalid, but the new log still replaces the old
        // one.
        if (newCount > oldCount)
            beginInsertRows({}, oldCount, newCount - 1);
        mEventLog = std::move(eventLog);
        if (newCount > oldCount)
            endInsertRows();
        return;
    }
    // Also the path for a null log, which leaves the table empty.
    beginResetModel();
    mEventLog = std::move(eventLog);
    endResetModel();
}

int EventLogModel::rowCount(const QModelIndex& parent) const
{
    // Events have no children, so a valid parent has no rows.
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
    // checkIndex bounds the row before it is used as a position in the vector.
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

QVariant EventLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles keep the answer of the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractItemModel::headerData(section, orientation, role);
    switch (section) {
    case 0:
        return tr("Time");
    case 1:
        return tr("Event");
    case 2:
        return tr("Details");
    default:
        return {};
    }
}
