#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QAbstractItemModel;

// How many rows of a list model show each display text in a few of its columns, kept in step
// with the model's row signals: the page's value filters then need not read every row of a list
// on every update, only the rows that were inserted, changed or removed.
class FilterValueCounts : public QObject {
public:
    // columns: the counted column of each slot; -1 for a slot this model has no column for.
    FilterValueCounts(const QAbstractItemModel* model, std::vector<int> columns, QObject* parent = nullptr);
    ~FilterValueCounts() override;

    // The texts that rows show in the slot's column, each with its number of rows (at least 1).
    const QHash<QString, int>& counts(int slot);

    // Reads every row again at the next counts(): texts that depend on something outside the
    // rows (Location addresses) changed.
    void invalidate();

private:
    using RowTexts = std::vector<QString>;

    void onRowsInserted(int first, int last);
    void onRowsRemoved(int first, int last);
    void onDataChanged(int first, int last, int firstColumn, int lastColumn);

    void recount();
    RowTexts readRow(int row) const;
    bool counted(int slot) const;
    void add(int slot, QString& text);
    void remove(int slot, const QString& text);

    QPointer<const QAbstractItemModel> mModel;
    const std::vector<int> mColumns;
    std::vector<QHash<QString, int>> mCounts;
    std::vector<RowTexts> mRows;
    bool mStale = true;
};
