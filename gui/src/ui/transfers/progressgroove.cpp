/*
 * Paints a progress cell in three layers: a border-coloured groove, a sunken inside one pixel
 * smaller, and a bar in the status colour. The fraction comes from the index's sort role.
 */
#include "ui/transfers/progressgroove.h"

#include "core/monitor/transferlistroles.h"
#include "core/monitor/transferstatus.h"
#include "widgets/theme/themecolors.h"

#include <QModelIndex>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace {

double clampedFraction(const QModelIndex& index)
{
    const double fraction = index.data(TransferListRole::Sort).toDouble();
    // NaN passes through std::clamp, and converting it to int below would be undefined.
    if (std::isnan(fraction))
        return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

} // namespace

void paintProgressGroove(QPainter* painter, const QRect& cell, const QModelIndex& index)
{
    const int cy = cell.center().y();
    const QRect groove(cell.x() + 3, cy - 2, cell.width() - 6, 4);
    // Truncated to whole pixels: a cell 106 wide has a groove of 100, so 0.456 fills 45, and less
    // than one pixel draws no bar.
    const QRect filled(groove.topLeft(), QSize(int(groove.width() * clampedFraction(index)), groove.height()));
    const uint32_t status = index.data(TransferListRole::Status).toUInt();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(AppTheme::color("groove_border"));
    painter->drawRoundedRect(groove, 2, 2);
    painter->setBrush(AppTheme::color("sunken"));
    painter->drawRoundedRect(groove.adjusted(1, 1, -1, -1), 2, 2);
    if (filled.width() > 0) {
        painter->setBrush(progressColour(status));
        painter->drawRoundedRect(filled, 2, 2);
    }
    painter->restore();
}
