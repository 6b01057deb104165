#pragma once

#include "core/links/linktype.h"

#include <QModelIndexList>
#include <QString>
#include <QUrl>

// The application link of one listed link, from its token cell (column 2 of a link row): the
// address the link was made with, else its group's host address.
QUrl listedLinkUrl(const QModelIndex& tokenIndex, LinkType type);

// The links of a selection as the clipboard takes them: each selected token cell of a link row,
// in selection order, as its URL, joined by ", "; links without a token are left out.
QString copiedLinksText(const QModelIndexList& selectedIndexes, LinkType type);
