#pragma once

#include <QString>

// The maker's web site, the one place that names it: every address the program opens or shows
// to a user lies on it, under the paths below.
namespace maker_web {

// The secure site address, without a trailing slash; its host is the organisation domain.
QString siteUrl();
// The support and documentation page ("/support"): the Help menu and the about box.
QString supportPageUrl();
// The downloads page ("/downloads"): the Help menu.
QString downloadsPageUrl();
// Where a link's recipient gets the application ("/link-download"): the link messages.
QString appDownloadPageUrl();
// The client's documentation for one version ("/docs/velmorant-client/" and the version).
QString documentationUrl(const QString& version);

} // namespace maker_web
