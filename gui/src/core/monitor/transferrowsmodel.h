#pragma once

#include <QAbstractItemModel>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

// The rows of a transfer list: one shared snapshot of a record per row, replaced in place by each
// publication of the monitor. A replaced row is repainted only when its values changed.
template <typename Record>
class TransferRowsModel : public QAbstractItemModel {
public:
    using RecordPtr = std::shared_ptr<Record>;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= mColumnCount)
            return {};
        return createIndex(row, column);
    }

    QModelIndex parent(const QModelIndex&) const override { return {}; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(mRows.size());
    }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : mColumnCount;
    }

    bool setData(const QModelIndex&, const QVariant&, int = Qt::EditRole) override { return false; }

    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override
    {
        if (parent.isValid() || count <= 0 || row < 0 || row > rowCount())
            return false;
        beginInsertRows(parent, row, row + count - 1);
        mRows.insert(mRows.begin() + row, static_cast<size_t>(count), nullptr);
        endInsertRows();
        return true;
    }

    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override
    {
        if (parent.isValid() || row < 0 || row >= rowCount() || count <= 0)
            return false;
        const int n = std::min(count, rowCount() - row);
        beginRemoveRows(parent, row, row + n - 1);
        mRows.erase(mRows.begin() + row, mRows.begin() + row + n);
        endRemoveRows();
        return true;
    }

    void appendRow(RecordPtr record)
    {
        const int n = rowCount();
        beginInsertRows(QModelIndex(), n, n);
        mRows.push_back(std::move(record));
        endInsertRows();
    }

    // Appends the records as one block of rows.
    void appendRows(std::vector<RecordPtr> records)
    {
        if (records.empty())
            return;
        const int first = rowCount();
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(records.size()) - 1);
        for (RecordPtr& record : records)
            mRows.push_back(std::move(record));
        endInsertRows();
    }

    // Replaces the row's record; repaints it only when the row's values changed.
    bool updateRow(int row, RecordPtr record)
    {
        if (row < 0 || row >= rowCount())
            return false;
        if (replace(row, std::move(record)))
            emitChanged(row, row);
        return true;
    }

    // Replaces the records of many rows (row, record) at once. The changed rows repaint with one
    // signal per run of neighbouring rows: every signal costs each proxy above a pass of its own.
    void updateRows(std::vector<std::pair<int, RecordPtr>> updates)
    {
        std::vector<int> changed;
        for (auto& [row, record] : updates) {
            if (row >= 0 && row < rowCount() && replace(row, std::move(record)))
                changed.push_back(row);
        }
        std::sort(changed.begin(), changed.end());
        for (size_t first = 0; first < changed.size();) {
            size_t last = first;
            while (last + 1 < changed.size() && changed[last + 1] <= changed[last] + 1)
                ++last;
            emitChanged(changed[first], changed[last]);
            first = last + 1;
        }
    }

protected:
    // firstChangedColumn: the first column a changed row repaints.
    TransferRowsModel(int columnCount, int firstChangedColumn, QObject* parent)
        : QAbstractItemModel(parent), mColumnCount(columnCount), mFirstChangedColumn(firstChangedColumn)
    {
    }

    // The row's record; null for a row inserted empty or out of range.
    const Record* recordAt(int row) const
    {
        return row >= 0 && row < rowCount() ? mRows[static_cast<size_t>(row)].get() : nullptr;
    }

    // True when the two records show the same values.
    virtual bool sameRow(const Record& a, const Record& b) const = 0;

private:
    // Stores the record; true when the row shows something else now.
    bool replace(int row, RecordPtr record)
    {
        RecordPtr& entry = mRows[static_cast<size_t>(row)];
        const bool changed = !entry || !record || (entry != record && !sameRow(*entry, *record));
        entry = std::move(record);
        return changed;
    }

    void emitChanged(int first, int last)
    {
        emit dataChanged(index(first, mFirstChangedColumn), index(last, mColumnCount - 1), {});
    }

    const int mColumnCount;
    const int mFirstChangedColumn;
    std::vector<RecordPtr> mRows;
};
