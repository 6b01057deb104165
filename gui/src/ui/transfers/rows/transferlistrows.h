#pragma once

#include "arch/Logger.h"
#include "core/monitor/transferrowsmodel.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The rows of one transfers list by transfer id: the monitor's records go into the list's model
// as updated rows in place or as new rows appended in one block, and the rows of ids that went
// are removed. The outgoing and the incoming list each keep one.
template <typename Record>
class TransferListRows {
public:
    using RecordPtr = std::shared_ptr<Record>;
    using Model = TransferRowsModel<Record>;

    // idColumn: the column the kept index of a row points at.
    explicit TransferListRows(int idColumn) : mIdColumn(idColumn) {}

    void setModel(Model* model) { mModel = model; }
    QPersistentModelIndex rowIndex(const QString& id) const { return mRows.value(id); }

    // Every record the monitor lists: a row whose id listed says no longer goes.
    void sync(const std::vector<RecordPtr>& records, const std::function<bool(const std::string&)>& listed)
    {
        updateOrAdd(records);
        // The ids are distinct and each has a row now: as many rows as ids means none is gone.
        const QList<QString> ids = mRows.size() == qsizetype(records.size()) ? QList<QString>() : mRows.keys();
        for (const QString& id : ids) {
            const QPersistentModelIndex index = mRows.value(id);
            if (listed(id.toStdString()) || !index.isValid())
                continue;
            mModel->removeRows(index.row(), 1);
            mRows.remove(id);
        }
    }

    // One publication of the monitor: the records that came or changed, the ids that went.
    void apply(const std::vector<RecordPtr>& updated, const std::vector<std::string>& removed)
    {
        updateOrAdd(updated);
        for (const std::string& gone : removed) {
            const QString id = QString::fromStdString(gone);
            const QPersistentModelIndex index = mRows.value(id);
            if (index.isValid())
                mModel->removeRows(index.row(), 1);
            mRows.remove(id);
        }
    }

private:
    void updateOrAdd(const std::vector<RecordPtr>& records)
    {
        std::vector<std::pair<int, RecordPtr>> updates;
        std::vector<RecordPtr> added;
        updates.reserve(records.size());
        for (const RecordPtr& record : records) {
            const QPersistentModelIndex index = rowIndex(QString::fromStdString(record->transferId));
            if (index.isValid())
                updates.emplace_back(index.row(), record);
            else
                added.push_back(record);
        }
        mModel->updateRows(std::move(updates));
        add(std::move(added));
    }

    void add(std::vector<RecordPtr> records)
    {
        // In the order the monitor's lists keep, as rows always came.
        std::sort(records.begin(), records.end());
        const int first = mModel->rowCount();
        std::vector<QString> ids;
        ids.reserve(records.size());
        for (const RecordPtr& record : records) {
            ids.push_back(QString::fromStdString(record->transferId));
            if (rowIndex(ids.back()).isValid())
                LOG_ASSERT_MSG("Adding a row for transfer ID %s when that row already exists.",
                               record->transferId.c_str());
        }
        // One block: the proxies and views above take one insertion, not one per row.
        mModel->appendRows(std::move(records));
        for (size_t i = 0; i < ids.size(); ++i)
            mRows.insert(ids[i], QPersistentModelIndex(mModel->index(first + int(i), mIdColumn)));
    }

    const int mIdColumn;
    Model* mModel = nullptr;
    QHash<QString, QPersistentModelIndex> mRows;
};
