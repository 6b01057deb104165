/*
 * Holds the raw value of one shared-folder cell and works out its text, tooltip and alignment when
 * a view asks. The constructors store numbers under private roles, and data() turns them into
 * something to show according to the column the item sits in. An item therefore has to be placed
 * in its model before its column-dependent output means anything.
 */
#include "core/links/uploadlinkitem.h"

#include "core/links/linkcelltext.h"
#include "core/links/linkroles.h"
#include "core/links/uploadlinksmodel.h"

UploadLinkItem::UploadLinkItem(uint64_t value)
{
    QStandardItem::setData(QVariant::fromValue<quint64>(value), LinkValueRole);
}

UploadLinkItem::UploadLinkItem(uint64_t permissions, uint64_t mask)
{
    // Each bit of the mask must be present: for mask 0x19, permissions 0x1F give 1 while 0x11 give
    // 0, as bit 3 is missing.
    const bool granted = (permissions & mask) == mask;
    QStandardItem::setData(QVariant::fromValue<quint64>(granted ? 1 : 0), LinkValueRole);
    QStandardItem::setData(QVariant::fromValue<quint64>(permissions), PermissionsRole);
}

// Display, tooltip and alignment are computed on each call, so values stored under those roles
// through setData() are not returned here. Other roles come from the base class.
QVariant UploadLinkItem::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return displayText();
    case Qt::ToolTipRole:
        return toolTip();
    case Qt::TextAlignmentRole:
        return int(alignment());
    default:
        return QStandardItem::data(role);
    }
}

void UploadLinkItem::setData(const QVariant& value, int role)
{
    QStandardItem::setData(value, role);
}

bool UploadLinkItem::isPermissionColumn() const
{
    // Relies on the permission columns being contiguous, 7 to 11. A column of another kind placed
    // between them would be centred and given a permissions tooltip.
    return column() >= UploadLinksModel::UploadColumn && column() <= UploadLinksModel::AutomationColumn;
}

QVariant UploadLinkItem::displayText() const
{
    const QVariant value = QStandardItem::data(LinkValueRole);
    const uint64_t n = linkcell::number(value);
    switch (column()) {
    case ValidColumn:
    case UploadLinksModel::UploadColumn:
    case UploadLinksModel::DownloadColumn:
    case UploadLinksModel::FileChangeColumn:
    case UploadLinksModel::DownloadLinkColumn:
        return linkcell::checkMark(n != 0);
    case PassphraseColumn:
    case UploadLinksModel::AutomationColumn:
        return linkcell::checkOrEmpty(n != 0);
    case CreatedColumn:
        return linkcell::dateTime(n, QLocale::ShortFormat);
    case ExpiryColumn:
        return linkcell::expiry(n);
    // Text columns show the stored value unchanged, as does an item outside a model, whose
    // column() is -1.
    default:
        return value;
    }
}

QString UploadLinkItem::toolTip() const
{
    if (column() == ValidColumn)
        return linkcell::validityToolTip(linkcell::number(QStandardItem::data(LinkValueRole)) != 0);
    if (!isPermissionColumn())
        return QString();
    // Shows the link's whole mask, not just this column's bits, as 16 zero-padded hex digits: 0x19
    // reads 0000000000000019.
    const uint64_t mask = linkcell::number(QStandardItem::data(PermissionsRole));
    return QStringLiteral("Permissions mask: %1").arg(mask, 16, 16, QLatin1Char('0'));
}

Qt::Alignment UploadLinkItem::alignment() const
{
    if (column() == ValidColumn || column() == PassphraseColumn || isPermissionColumn())
        return Qt::AlignCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}
