/*
 * Opens the message of an already listed download link again: the row's raw values and its
 * Location's web share address are gathered and handed to a modal DownloadLinkDialog.
 */
#include "ui/links/downloadlinkstreeview.h"

#include "core/links/downloadlinksmodel.h"
#include "core/links/linkroles.h"
#include "core/links/webshareinfo.h"
#include "core/locations/locationmodel.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/links/downloadlinkdialog.h"

DownloadLinksTreeView::DownloadLinksTreeView(QWidget* parent)
    : LinksTreeView(LinkType::DownloadLink, parent)
{
}

void DownloadLinksTreeView::shareSelectedLink()
{
    const QModelIndex link = firstSelectedLink();
    if (!link.isValid())
        return;
    WebShareInfo web;
    Location location;
    // The group row above the link carries the Location's id. When copyById does not find it,
    // webShareUrl stays as constructed and the dialog still opens.
    const QModelIndex group = link.parent().siblingAtColumn(LocationColumn);
    if (LocationModel::copyById(group.data(LocationIdRole).value<Location::ID>(), location))
        web.webShareUrl = location.mWebShareUrl;
    web.webLinkId = link.siblingAtColumn(TokenColumn).data(WebLinkIdRole).toString();

    // Declared before the dialog, so it is destroyed after it and the dimming outlasts the dialog.
    ModalDimmer dimmer;
    DownloadLinkDialog dialog(dialogParent(), linkUrl(link).toString(),
                              linkValue(link, OwnerColumn).toString(),
                              linkValue(link, DownloadLinksModel::DescriptionColumn).toString(),
                              linkValue(link, DownloadLinksModel::FileCountColumn).toULongLong(),
                              linkValue(link, DownloadLinksModel::SizeColumn).toULongLong(),
                              linkValue(link, ExpiryColumn).toULongLong(), linkValue(link, PassphraseColumn).toBool(),
                              web);
    dialog.exec();
}
