#pragma once

#include "core/monitor/eventlog.h"

#include <QAbstractItemModel>

// The events of one transfer's log: time, name and details, one row per event.
class EventLogModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit EventLogModel(QObject* parent = nullptr);

    // A log that extends the shown one by further events adds rows; any other log resets.
    void setEventLog(monitor::EventLogRef eventLog);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // "Time", "Event", "Details": section numbers would tell the reader nothing.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool extendsShownLog(const monitor::EventLog& eventLog) const;

    monitor::EventLogRef mEventLog;
};
