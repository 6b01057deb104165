#pragma once

#include <QModelIndex>
#include <QModelIndexList>

// Orderings and reductions of browser rows, shared by refreshing and deleting.

// Number of valid ancestors: 0 for a top-level row.
int depthOf(const QModelIndex& index);
// Deeper first; then the higher row, then the higher column. Removing rows in this order keeps
// the rows still to be handled where they are.
bool deepestFirst(const QModelIndex& a, const QModelIndex& b);
// True when a is invalid (above everything), equals b, or is one of b's ancestors.
bool isAncestorOrSelf(const QModelIndex& a, const QModelIndex& b);
// Keeps only the rows that no other row of the list contains. With foldersOfFiles a row that is
// not a folder stands for its parent folder. A result of only the invalid index (the current
// folder) becomes empty. The order of the result is not defined.
void reduceToTopmost(QModelIndexList& list, bool foldersOfFiles);
