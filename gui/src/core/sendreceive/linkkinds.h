#pragma once

#include <QString>

// The kinds of application link the link dialog takes, as bits of a set.
enum LinkKind { DownloadLinkKind = 1, OpenLinkKind = 2, ConnectLinkKind = 4 };

// The kind of a link text among the allowed ones, or 0: a download or open link needs its valid
// token, a connect link none. The scheme must be written exactly "velmorant"; a URL parser would
// accept any case.
int linkKindOf(const QString& text, int allowedKinds);
