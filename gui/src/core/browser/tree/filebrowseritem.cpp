/*
 * Links a tree node to its parent and finds its row by searching the parent's children.
 */
#include "core/browser/tree/filebrowseritem.h"

// Sets only the back pointer; the parent's children are not touched.
FileBrowserItem::FileBrowserItem(zx::velmorant::FileEntry fileEntry, FileBrowserItem* parentItem)
    : entry(std::move(fileEntry)), parent(parentItem)
{
}

int FileBrowserItem::row() const
{
    if (!parent)
        return 0;
    const auto& siblings = parent->children;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this)
            return int(i);
    }
    return 0;
}
