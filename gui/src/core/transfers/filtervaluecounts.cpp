/*
 * Keeps a running tally of the texts shown in chosen columns of a model. mRows stores the counted
 * texts of each top-level row in model order, and mCounts holds one tally per slot built from
 * them. Row signals update both together while they are current; a reset, a layout change or a
 * move only marks them stale. Nothing is read until counts() is called, which then reads all rows
 * once. Whenever mStale is false, mRows must have one entry per model row, or later updates would
 * subtract the wrong texts.
 */
#include "core/transfers/filtervaluecounts.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <iterator>
#include <utility>

FilterValueCounts::FilterValueCounts(const QAbstractItemModel* model, std::vector<int> columns, QObject* parent)
    : QObject(parent)
    , mModel(model)
    , mColumns(std::move(columns))
    , mCounts(mColumns.size())
{
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        // Child rows are not counted, and their row numbers would clash with those of top-level
        // rows.
        if (!parent.isValid())
            onRowsInserted(first, last);
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent, int first, int last) {
        if (!parent.isValid())
            onRowsRemoved(first, last);
    });
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
        if (!topLeft.parent().isValid())
            onDataChanged(topLeft.row(), bottomRight.row(), topLeft.column(), bottomRight.column());
    });
    // Rows that moved as a whole or were replaced are read again when next asked for.
    connect(model, &QAbstractItemModel::modelReset, this, &FilterValueCounts::invalidate);
    connect(model, &QAbstractItemModel::layoutChanged, this, &FilterValueCounts::invalidate);
    connect(model, &QAbstractItemModel::rowsMoved, this, &FilterValueCounts::invalidate);
}

FilterValueCounts::~FilterValueCounts() = default;

// The reference points into the live tally, so later model signals change what it shows.
const QHash<QString, int>& FilterValueCounts::counts(int slot)
{
    if (mStale)
        recount();
    return mCounts[size_t(slot)];
}

void FilterValueCounts::invalidate()
{
    mStale = true;
    mRows.clear();
    for (QHash<QString, int>& counts : mCounts)
        counts.clear();
}

void FilterValueCounts::onRowsInserted(int first, int last)
{
    // Without current rows there is nothing to add to, and a start beyond the stored rows means
    // the two are out of step. Either way the next counts() reads everything.
    if (mStale || first > int(mRows.size())) {
        invalidate();
        return;
    }
    std::vector<RowTexts> rows;
    rows.reserve(size_t(last - first + 1));
    for (int row = first; row <= last; ++row) {
        RowTexts texts = readRow(row);
        // Must run before the row is stored, because add() may swap the text for the shared key.
        for (size_t slot = 0; slot < texts.size(); ++slot)
            add(int(slot), texts[slot]);
        rows.push_back(std::move(texts));
    }
    // Inserting rows 3 to 4 moves the stored row 3 to position 5, as in the model.
    mRows.insert(mRows.begin() + first, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

void FilterValueCounts::onRowsRemoved(int first, int last)
{
    if (mStale || last >= int(mRows.size())) {
        invalidate();
        return;
    }
    for (int row = first; row <= last; ++row) {
        // The model no longer has these rows, so their texts can only come from the stored copy.
        const RowTexts& texts = mRows[size_t(row)];
        for (size_t slot = 0; slot < texts.size(); ++slot)
            remove(int(slot), texts[slot]);
    }
    // The end of erase is exclusive, hence the extra 1.
    mRows.erase(mRows.begin() + first, mRows.begin() + last + 1);
}

void FilterValueCounts::onDataChanged(int first, int last, int firstColumn, int lastColumn)
{
    if (mStale)
        return;
    // Slots with column -1 do not match here, as changed columns start at 0.
    const bool countedColumn = std::any_of(mColumns.begin(), mColumns.end(), [&](int column) {
        return column >= firstColumn && column <= lastColumn;
    });
    if (!countedColumn)
        return;
    if (first < 0 || last >= int(mRows.size())) {
        invalidate();
        return;
    }
    for (int row = first; row <= last; ++row) {
        RowTexts& stored = mRows[size_t(row)];
        RowTexts texts = readRow(row);
        for (size_t slot = 0; slot < texts.size(); ++slot) {
            // Leaves the tally alone for cells that were reported as changed but show the same
            // text.
            if (texts[slot] == stored[slot])
                continue;
            // The old text comes from the stored row and the new one from the model; the stored
            // row is then updated so that the next change subtracts the right text.
            remove(int(slot), stored[slot]);
            add(int(slot), texts[slot]);
            stored[slot] = std::move(texts[slot]);
        }
    }
}

void FilterValueCounts::recount()
{
    // Must be cleared first: onRowsInserted would otherwise invalidate again and read nothing.
    mStale = false;
    mRows.clear();
    for (QHash<QString, int>& counts : mCounts)
        counts.clear();
    // An empty model gives the range 0 to -1, which reads no rows. If the model has been
    // destroyed, mModel is null and the tallies stay empty.
    if (mModel)
        onRowsInserted(0, mModel->rowCount() - 1);
}

FilterValueCounts::RowTexts FilterValueCounts::readRow(int row) const
{
    RowTexts texts(mColumns.size());
    for (size_t slot = 0; slot < mColumns.size(); ++slot) {
        // A slot without a column keeps an empty text, so slot numbers still fit the tallies.
        if (counted(int(slot)))
            texts[slot] = mModel->index(row, mColumns[slot]).data(Qt::DisplayRole).toString();
    }
    return texts;
}

bool FilterValueCounts::counted(int slot) const
{
    return mColumns[size_t(slot)] >= 0;
}

// Counts the text and makes it share the counted key's characters: thousands of rows show a few
// texts.
void FilterValueCounts::add(int slot, QString& text)
{
    if (!counted(slot))
        return;
    QHash<QString, int>& counts = mCounts[size_t(slot)];
    auto it = counts.find(text);
    if (it == counts.end())
        it = counts.insert(text, 0);
    ++it.value();
    // Strings share their data when copied, so the row's own duplicate can be released.
    text = it.key();
}

void FilterValueCounts::remove(int slot, const QString& text)
{
    if (!counted(slot))
        return;
    QHash<QString, int>& counts = mCounts[size_t(slot)];
    const auto it = counts.find(text);
    // Erased at zero, so the tally lists only texts that some row still shows.
    if (it != counts.end() && --it.value() == 0)
        counts.erase(it);
}
