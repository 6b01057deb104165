/*
 * Looks up the check state for a text among the filter rows and stores it once.
 */
#include "core/transfers/filtervalues.h"

#include <QAbstractItemModel>

namespace {

int checkState(const QAbstractItemModel& rows, int row)
{
    return rows.index(row, 0).data(Qt::CheckStateRole).toInt();
}

} // namespace

void recordFilterValue(const QAbstractItemModel& rows, FilterValueMap& map, const QString& text)
{
    if (map.contains(text))
        return;
    // Row 0 is the fallback below, so its own text is not compared.
    for (int row = 1; row < rows.rowCount(); ++row) {
        if (rows.index(row, 0).data(Qt::DisplayRole).toString() == text) {
            map.insert(text, checkState(rows, row));
            return;
        }
    }
    map.insert(text, checkState(rows, 0));
}
