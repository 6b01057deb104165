/*
 * Places rows by walking their parent chains. The reduction rests on the ancestor test, in which
 * an invalid index contains everything, so a single such entry can absorb a whole list.
 */
#include "core/browser/tree/indexordering.h"

#include "apiclient/FileEntry.h"
#include "core/browser/tree/filebrowsermodel.h"

int depthOf(const QModelIndex& index)
{
    int depth = 0;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        ++depth;
    return depth;
}

bool deepestFirst(const QModelIndex& a, const QModelIndex& b)
{
    const int depthA = depthOf(a);
    const int depthB = depthOf(b);
    if (depthA != depthB)
        return depthA > depthB;
    if (a.row() != b.row())
        return a.row() > b.row();
    return a.column() > b.column();
}

bool isAncestorOrSelf(const QModelIndex& a, const QModelIndex& b)
{
    if (!a.isValid())
        return true;
    for (QModelIndex at = b; at.isValid(); at = at.parent()) {
        // Equality includes the column, so two cells of one row do not cover each other.
        if (at == a)
            return true;
    }
    return false;
}

void reduceToTopmost(QModelIndexList& list, bool foldersOfFiles)
{
    QModelIndexList kept;
    // Taken by value, because a file's index may be replaced by its parent; for a top-level file
    // that is the invalid index.
    for (QModelIndex index : list) {
        if (foldersOfFiles
            && !(index.data(FileBrowserModel::FileTypeRole).toUInt() & zx::velmorant::FileEntry::Folder))
            index = index.parent();
        bool covered = false;
        for (const QModelIndex& member : kept)
            covered = covered || isAncestorOrSelf(member, index);
        if (covered)
            continue;
        // A later row can contain rows kept earlier. Given a/b and then a, a/b is erased before a
        // is added.
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&](const QModelIndex& member) { return isAncestorOrSelf(index, member); }),
                   kept.end());
        kept.append(index);
    }
    if (kept.size() == 1 && !kept.front().isValid())
        kept.clear();
    list = kept;
}
