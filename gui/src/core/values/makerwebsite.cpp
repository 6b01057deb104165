/*
 * Each address is siteUrl() plus a path, so a new host there reaches them all; each path brings
 * the slash that the site address lacks.
 */
#include "core/values/makerwebsite.h"

namespace maker_web {

QString siteUrl()
{
    return QStringLiteral("https://www.quorvel.com");
}

QString supportPageUrl()
{
    return siteUrl() + QStringLiteral("/support");
}

QString downloadsPageUrl()
{
    return siteUrl() + QStringLiteral("/downloads");
}

QString appDownloadPageUrl()
{
    return siteUrl() + QStringLiteral("/link-download");
}

QString documentationUrl(const QString& version)
{
    return siteUrl() + QStringLiteral("/docs/velmorant-client/") + version;
}

} // namespace maker_web
