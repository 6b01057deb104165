/*
 * Turns the raw value stored in LinkValueRole into what a view shows, choosing text, tooltip and
 * alignment by the cell's column. The stored value itself is never changed by formatting, so code
 * that reads LinkValueRole still gets the number or string. The choice is made at each data()
 * call, so an item needs no column when it is created.
 */
#include "core/links/downloadlinkitem.h"

#include "core/links/downloadlinksmodel.h"
#include "core/links/linkcelltext.h"
#include "core/links/linkroles.h"
#include "core/values/texts/bytesize.h"

DownloadLinkItem::DownloadLinkItem(uint64_t value)
{
    QStandardItem::setData(QVariant::fromValue<quint64>(value), LinkValueRole);
}

QVariant DownloadLinkItem::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return displayText();
    case Qt::ToolTipRole:
        // Only the validity cell has a tooltip; the other columns answer with an empty string.
        if (column() == ValidColumn)
            return linkcell::validityToolTip(linkcell::number(QStandardItem::data(LinkValueRole)) != 0);
        return QString();
    case Qt::TextAlignmentRole:
        return int(alignment());
    default:
        return QStandardItem::data(role);
    }
}

void DownloadLinkItem::setData(const QVariant& value, int role)
{
    QStandardItem::setData(value, role);
}

QVariant DownloadLinkItem::displayText() const
{
    const QVariant value = QStandardItem::data(LinkValueRole);
    const uint64_t n = linkcell::number(value);
    switch (column()) {
    case ValidColumn:
        return linkcell::checkMark(n != 0);
    case PassphraseColumn:
        return linkcell::checkOrEmpty(n != 0);
    case CreatedColumn:
        return linkcell::dateTime(n, QLocale::LongFormat);
    case ExpiryColumn:
        return linkcell::expiry(n);
    case DownloadLinksModel::DownloadsColumn:
        return QString::number(n);
    // A limit of 0 means no limit and shows as a dash, while 5 shows as "5".
    case DownloadLinksModel::LimitColumn:
        return n == 0 ? QStringLiteral("-") : QString::number(n);
    case DownloadLinksModel::SizeColumn:
        return ByteSize{n, 2}.toString();
    // Text cells and the file count come out as stored; the number computed above is not used for
    // them.
    default:
        return value;
    }
}

Qt::Alignment DownloadLinkItem::alignment() const
{
    // Keep these groups in step with the header alignments set in the DownloadLinksModel
    // constructor, or titles and cells will not line up.
    switch (column()) {
    case ValidColumn:
    case PassphraseColumn:
        return Qt::AlignCenter;
    case DownloadLinksModel::DownloadsColumn:
    case DownloadLinksModel::LimitColumn:
    case DownloadLinksModel::FileCountColumn:
    case DownloadLinksModel::SizeColumn:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}
