/*
 * Lays out the shared-folder list: its headings, their alignment and the cells of each link row.
 * The base class takes the headings at construction and gets each row's cells through linkCells().
 * Headings, column numbers and cell order have to agree, because the cells choose their formatting
 * by column.
 */
#include "core/links/uploadlinksmodel.h"

#include "core/links/linkcelltext.h"
#include "core/links/linkroles.h"
#include "core/links/uploadlinkitem.h"

namespace {

// The position in this list is the column number: "Upload" is at index 7, which is UploadColumn. A
// heading added or moved here needs the same change in the enum and in linkCells().
QStringList headers()
{
    return {UploadLinksModel::tr("Location"),    QStringLiteral(" "),
            UploadLinksModel::tr("Link"),        UploadLinksModel::tr("Owner"),
            UploadLinksModel::tr("Passphrase"),  UploadLinksModel::tr("Created"),
            UploadLinksModel::tr("Expiry Date"), UploadLinksModel::tr("Upload"),
            UploadLinksModel::tr("Download"),    UploadLinksModel::tr("File Change"),
            UploadLinksModel::tr("Dl Link"),     UploadLinksModel::tr("Automation"),
            UploadLinksModel::tr("Shared Folder"), UploadLinksModel::tr("Description")};
}

UploadLinkItem* textItem(const std::string& text)
{
    // The text goes under LinkValueRole, where the item's display code looks for it. The new item
    // has no parent yet, so whoever receives it owns it.
    auto* item = new UploadLinkItem();
    item->setData(QString::fromStdString(text), LinkValueRole);
    return item;
}

} // namespace

UploadLinksModel::UploadLinksModel(QObject* parent)
    : LinksModel(headers(), parent)
{
    // The same columns that UploadLinkItem centres, so headings line up with their cells.
    for (int column : {int(ValidColumn), int(PassphraseColumn), int(UploadColumn), int(DownloadColumn),
                       int(FileChangeColumn), int(DownloadLinkColumn), int(AutomationColumn)})
        setHeaderAlignment(column, Qt::AlignCenter);
}

// The list starts at column 1, so index i lands in column i + 1: the upload cell at index 6
// becomes column 7.
QList<QStandardItem*> UploadLinksModel::linkCells(const SharedLinkInfo& link, uint64_t nowMs) const
{
    UploadLinkItem* token = textItem(link.token);
    token->setData(linkcell::linkAddress(link), HostAddressRole);
    const uint64_t p = link.permissions;
    // Validity is fixed as of nowMs. A link that expires later keeps its mark until the cell is
    // set again or the row rebuilt.
    return {new UploadLinkItem(link.isValidAt(nowMs) ? 1 : 0),
            token,
            textItem(link.owner),
            new UploadLinkItem(link.passwordRequired ? 1 : 0),
            new UploadLinkItem(link.creationTime),
            new UploadLinkItem(link.expiryTime),
            new UploadLinkItem(p, kUploadMask),
            new UploadLinkItem(p, kDownloadMask),
            new UploadLinkItem(p, kFileChangeMask),
            new UploadLinkItem(p, kDownloadLinkMask),
            new UploadLinkItem(p, kAutomationMask),
            textItem(link.path),
            textItem(link.description)};
}
