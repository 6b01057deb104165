#include "ui/transfers/statusitemcolour.h"

#include "core/monitor/transferstatus.h"
#include "widgets/src/contrast.h"
#include "widgets/theme/themecolors.h"

#include <QModelIndex>
#include <QStyleOptionViewItem>

void applyStatusColour(QStyleOptionViewItem* option, const QModelIndex& index)
{
    // The status colour is text: a shade of it that reads on the cell.
    const QColor colour =
        contrast::readableOn(statusColour(index.data(Qt::UserRole + 1).toUInt()), option->palette.color(QPalette::Base));
    option->palette.setColor(QPalette::Text, colour);
    if (AppTheme::currentVariant == AppTheme::Dark)
        option->palette.setColor(QPalette::HighlightedText, colour);
}
