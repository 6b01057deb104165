/*
 * Checks the scheme on the raw text, then tries the allowed kinds in the order download, open,
 * connect; a link of a kind outside allowedKinds gives 0.
 */
#include "core/sendreceive/linkkinds.h"

#include "core/values/linkurl.h"

#include <QUrl>

int linkKindOf(const QString& text, int allowedKinds)
{
    if (!hasExactLinkScheme(text))
        return 0;
    const QUrl url(text, QUrl::TolerantMode);
    if ((allowedKinds & DownloadLinkKind) && isLinkUrl(url, LinkAction::Download, 0))
        return DownloadLinkKind;
    if ((allowedKinds & OpenLinkKind) && isLinkUrl(url, LinkAction::Open, 0))
        return OpenLinkKind;
    if ((allowedKinds & ConnectLinkKind) && url.isValid() && linkAction(url) == LinkAction::Connect)
        return ConnectLinkKind;
    return 0;
}
