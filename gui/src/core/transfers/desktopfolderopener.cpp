/*
 * Passes a folder URL to the desktop without reporting the result.
 */
#include "core/transfers/desktopfolderopener.h"

#include <QDesktopServices>
#include <QUrl>

void DesktopFolderOpener::openFolder(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}
