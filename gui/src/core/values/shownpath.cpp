/*
 * Whether the path has a root name picks the separator; every slash of the other kind is replaced.
 */
#include "core/values/shownpath.h"

QString shownPath(const zx::velmorant::RemotePath& path)
{
    QString text = QString::fromStdString(path.string());
    if (!path.rootName().empty())
        text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    else
        text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return text;
}
