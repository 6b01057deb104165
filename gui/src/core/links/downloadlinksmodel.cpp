/*
 * Supplies the column titles and the cells of one link for the shared links model. Titles, the
 * Column values and the list from linkCells() all depend on the same order, so a column must be
 * added or moved in all of them together. Cells carry raw values; DownloadLinkItem formats them by
 * position.
 */
#include "core/links/downloadlinksmodel.h"

#include "core/links/downloadlinkitem.h"
#include "core/links/linkcelltext.h"
#include "core/links/linkroles.h"

namespace {

QStringList headers()
{
    return {DownloadLinksModel::tr("Location"),   QStringLiteral(" "),
            DownloadLinksModel::tr("Link"),       DownloadLinksModel::tr("Owner"),
            DownloadLinksModel::tr("Passphrase"), DownloadLinksModel::tr("Created"),
            DownloadLinksModel::tr("Expiry Date"), DownloadLinksModel::tr("Downloads"),
            DownloadLinksModel::tr("Limit"),      DownloadLinksModel::tr("File Count"),
            DownloadLinksModel::tr("Size"),       DownloadLinksModel::tr("Description")};
}

// The caller takes over the new item, which holds its text in LinkValueRole instead of the display
// role.
DownloadLinkItem* textItem(const std::string& text)
{
    auto* item = new DownloadLinkItem();
    item->setData(QString::fromStdString(text), LinkValueRole);
    return item;
}

} // namespace

DownloadLinksModel::DownloadLinksModel(QObject* parent)
    : LinksModel(headers(), parent)
{
    for (int column : {int(ValidColumn), int(PassphraseColumn)})
        setHeaderAlignment(column, Qt::AlignCenter);
    for (int column : {DownloadsColumn, LimitColumn, FileCountColumn, SizeColumn})
        setHeaderAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
}

QList<QStandardItem*> DownloadLinksModel::linkCells(const SharedLinkInfo& link, uint64_t nowMs) const
{
    DownloadLinkItem* token = textItem(link.token);
    // The token cell also carries the link address and web link id under their own roles, so they
    // can be read without a column.
    token->setData(linkcell::linkAddress(link), HostAddressRole);
    token->setData(QString::fromStdString(link.webLinkId), WebLinkIdRole);
    // These eleven cells belong to columns 1 to 11, as Location (column 0) is not among them:
    // downloadCount is at index 6 here and lands in DownloadsColumn, 7.
    return {new DownloadLinkItem(link.isValidAt(nowMs) ? 1 : 0),
            token,
            textItem(link.owner),
            new DownloadLinkItem(link.passwordRequired ? 1 : 0),
            new DownloadLinkItem(link.creationTime),
            new DownloadLinkItem(link.expiryTime),
            new DownloadLinkItem(link.downloadCount),
            new DownloadLinkItem(link.downloadLimit),
            new DownloadLinkItem(link.totalFiles),
            new DownloadLinkItem(link.totalSize),
            textItem(link.description)};
}
