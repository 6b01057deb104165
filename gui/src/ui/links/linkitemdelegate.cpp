/*
 * Adjusts the text colour of two columns in link rows after the base class has filled the style
 * option; other cells keep the default.
 */
#include "ui/links/linkitemdelegate.h"

#include "core/links/linkcelltext.h"
#include "core/links/linkroles.h"
#include "widgets/theme/themecolors.h"

#include <QDateTime>

namespace {

void setTextColour(QStyleOptionViewItem* option, const char* name)
{
    const QColor colour = AppTheme::color(name);
    // Both roles are set so that the colour survives when the row is selected.
    option->palette.setColor(QPalette::Text, colour);
    option->palette.setColor(QPalette::HighlightedText, colour);
}

} // namespace

void LinkItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.parent().isValid())
        return;
    const uint64_t value = linkcell::number(index.data(LinkValueRole));
    if (index.column() == ValidColumn) {
        setTextColour(option, value != 0 ? "status_ok" : "status_error");
    } else if (index.column() == ExpiryColumn) {
        // Milliseconds times 1000 gives microseconds, the unit passed for the comparison. A null
        // name keeps the default colour.
        const uint64_t nowUs = uint64_t(QDateTime::currentMSecsSinceEpoch()) * 1000;
        if (const char* name = linkcell::expiryColourName(value, nowUs))
            setTextColour(option, name);
    }
}
