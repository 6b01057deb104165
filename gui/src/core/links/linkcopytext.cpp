/*
 * Builds the URL of a listed link from the role data of its cells and joins the URLs of a
 * selection into one text.
 */
#include "core/links/linkcopytext.h"

#include "core/links/linkroles.h"
#include "core/values/linkurl.h"

#include <QStringList>

QUrl listedLinkUrl(const QModelIndex& tokenIndex, LinkType type)
{
    QString authority = tokenIndex.data(HostAddressRole).toString();
    // The group's column 0 item holds the host address for links whose own cell has none.
    if (authority.isEmpty())
        authority = tokenIndex.parent().siblingAtColumn(LocationColumn).data(HostAddressRole).toString();
    const LinkAction action = type == LinkType::DownloadLink ? LinkAction::Download : LinkAction::Open;
    return makeLinkUrl(action, authority, 0, tokenIndex.data(LinkValueRole).toString(), QString(), QString());
}

QString copiedLinksText(const QModelIndexList& selectedIndexes, LinkType type)
{
    QStringList texts;
    for (const QModelIndex& index : selectedIndexes) {
        // A selected row yields one index per column; keeping just the token column takes each
        // link once, and a group row has no parent.
        if (index.column() != TokenColumn || !index.parent().isValid())
            continue;
        if (index.data(LinkValueRole).toString().isEmpty())
            continue;
        texts.append(listedLinkUrl(index, type).toString());
    }
    return texts.join(QStringLiteral(", "));
}
