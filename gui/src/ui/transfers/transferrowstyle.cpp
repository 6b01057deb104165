/*
 * Adjusts the style option of one transfer cell before it is painted. The column first gets a
 * theme colour, then the status column may replace it with the colour of its status, and name
 * eliding and icon placement follow. Incoming has its own column numbers, while Outgoing and
 * Combined share theirs.
 */
#include "ui/transfers/transferrowstyle.h"

#include "core/monitor/transferlistroles.h"
#include "core/monitor/transferstatus.h"
#include "widgets/src/contrast.h"
#include "widgets/theme/themecolors.h"

#include <QModelIndex>
#include <QStyleOptionViewItem>

namespace {

constexpr int kIntegrityColumn = 18;

int statusColumn(TransferRowKind kind)
{
    return kind == TransferRowKind::Incoming ? 2 : 3;
}

int nameColumn(TransferRowKind kind)
{
    return kind == TransferRowKind::Incoming ? 0 : 1;
}

} // namespace

const char* transferCellColourName(TransferRowKind kind, int column)
{
    // The two nullptr columns, 0 and 2, are the name and status columns of this kind, as in
    // nameColumn and statusColumn.
    if (kind == TransferRowKind::Incoming) {
        switch (column) {
        case 0:
        case 2:
            return nullptr;
        case 1:
        case 3:
        case 4:
        case 8:
        case 9:
            return "cell_muted";
        default:
            return "cell_text";
        }
    }
    switch (column) {
    case 1:
    case 3:
        return nullptr;
    case 2:
    case 4:
    case 5:
    case 9:
    case 10:
        return "cell_muted";
    default:
        return "cell_text";
    }
}

bool statusCellColoured(int status)
{
    switch (status) {
    case monitor::Error:
    case monitor::NotResponding:
    case monitor::DestinationUnreachable:
        return true;
    case monitor::Complete:
    case monitor::Canceled:
        // Transfers that ended this way stand out on the light variant only; on the dark one they
        // keep the base colour.
        return AppTheme::currentVariant == AppTheme::Light;
    default:
        return false;
    }
}

void applyTransferRowStyle(QStyleOptionViewItem* option, const QModelIndex& index, TransferRowKind kind)
{
    const int column = index.column();
    // The named colour, in the nearest shade that reads on the row (the muted one is too faint
    // on the light variant's rows).
    if (const char* name = transferCellColourName(kind, column))
        option->palette.setColor(QPalette::Text,
                                 contrast::readableOn(AppTheme::color(name), option->palette.color(QPalette::Base)));

    if (column == statusColumn(kind)) {
        const int status = index.data(TransferListRole::Status).toInt();
        if (statusCellColoured(status)) {
            const QColor colour = statusColour(uint32_t(status));
            option->palette.setColor(QPalette::Text, colour);
            // Selected text is drawn with HighlightedText, so on the dark variant this keeps the
            // status colour on a selected row.
            if (AppTheme::currentVariant == AppTheme::Dark)
                option->palette.setColor(QPalette::HighlightedText, colour);
        }
    }

    if (column == nameColumn(kind))
        option->textElideMode = Qt::ElideMiddle;
    // Combined has the same name and status columns but does not get this icon placement.
    if (kind == TransferRowKind::Outgoing && column == kIntegrityColumn) {
        option->decorationAlignment = Qt::AlignCenter;
        option->decorationPosition = QStyleOptionViewItem::Top;
    }
}
