/*
 * Keeps row 0 of a filter combo as its "all" entry and rebuilds the value rows below it only when
 * a value or its check state differs.
 */
#include "ui/transfers/filtercombo.h"

#include "widgets/src/flagcombobox.h"

void setUpValueFilter(zx::FlagComboBox* combo, const QString& noneText, const QString& allText)
{
    combo->setNoneText(noneText);
    combo->setItemText(0, allText);
    combo->setItems({});
    combo->setItemChecked(0);
}

bool rebuildFilterCombo(zx::FlagComboBox* combo, FilterValueMap& current, FilterValueMap& next)
{
    if (next == current)
        return false;
    // Removing from the end keeps the remaining row numbers valid; stopping at 1 spares the "all"
    // row.
    for (int row = combo->count() - 1; row >= 1; --row)
        combo->model()->removeRow(row);
    int row = 1;
    for (auto it = next.cbegin(); it != next.cend(); ++it)
        combo->insertItem(row++, it.key(), QVariant(), Qt::CheckState(it.value()));
    // After the swap, next holds the previous values.
    current.swap(next);
    return true;
}
