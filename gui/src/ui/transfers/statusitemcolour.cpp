#include "ui/transfers/statusitemcolour.h"

#include "core/monitor/transferstatus.h"
#include "widgets/theme/themecolors.h"

#include <QModelIndex>
#include <QStyleOptionViewItem>

void applyStatusColour(QStyleOptionViewItem* option, const QModelIndex& index)
{
    const QColor colour = statusColour(index.data(Qt::UserRole + 1).toUInt());
    option->palette.setColor(QPalette::Text, colour);
    if (AppTheme::currentVariant == AppTheme::Dark)
        option->palette.setColor(QPalette::HighlightedText, colour);
}
