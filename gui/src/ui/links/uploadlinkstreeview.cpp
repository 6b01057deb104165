/*
 * Decides from the server's API version whether a shared folder can be updated, and opens the
 * message dialog for the first selected link.
 */
#include "ui/links/uploadlinkstreeview.h"

#include "core/links/linkroles.h"
#include "core/links/uploadlinksmodel.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/links/uploadlinkdialog.h"

UploadLinksTreeView::UploadLinksTreeView(QWidget* parent)
    : LinksTreeView(LinkType::SharedFolder, parent)
{
}

bool UploadLinksTreeView::canUpdate(const QModelIndex& linkRow) const
{
    const QModelIndex group = linkRow.parent().siblingAtColumn(LocationColumn);
    // Without a valid group the data is empty and toInt() gives 0, so the answer is no. Version 33
    // gives false, 34 true.
    return group.data(ApiVersionRole).toInt() > kLastVersionWithoutUpdate;
}

void UploadLinksTreeView::shareSelectedLink()
{
    const QModelIndex link = firstSelectedLink();
    if (!link.isValid())
        return;
    // Declared before the dialog, so it is destroyed after it and spans the whole blocking exec().
    ModalDimmer dimmer;
    UploadLinkDialog dialog(dialogParent(), linkUrl(link).toString(), linkValue(link, OwnerColumn).toString(),
                            linkValue(link, UploadLinksModel::DescriptionColumn).toString(),
                            linkValue(link, ExpiryColumn).toULongLong(), linkValue(link, PassphraseColumn).toBool());
    dialog.exec();
}
