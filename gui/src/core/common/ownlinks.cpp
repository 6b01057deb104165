/*
 * Matches action names exactly, including case; "editLocation:" passes with an empty id, while
 * "editLocation:a:b" has three parts and fails.
 */
#include "core/common/ownlinks.h"

#include <QStringList>

bool isOwnActionLink(const QString& link)
{
    const QStringList parts = link.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    return parts[0] == QLatin1String("editLocation") || parts[0] == QLatin1String("pairLocation")
        || parts[0] == QLatin1String("monitorTransfer");
}
