#pragma once

#include "apiclient/FileEntry.h"

#include <memory>
#include <vector>

// One node of the browser's tree. A node owns its children; a folder row starts with one
// placeholder child (type 0) so that a view draws it as expandable until it is listed.
class FileBrowserItem {
public:
    FileBrowserItem() = default;
    FileBrowserItem(zx::velmorant::FileEntry entry, FileBrowserItem* parent);

    FileBrowserItem(const FileBrowserItem&) = delete;
    FileBrowserItem& operator=(const FileBrowserItem&) = delete;

    bool isPlaceholder() const { return entry.type == 0; }
    // Position in the parent's children; 0 for the root.
    int row() const;
    FileBrowserItem* child(int row) const { return children[size_t(row)].get(); }
    int childCount() const { return int(children.size()); }
    void deleteChildren() { children.clear(); }

    std::vector<std::unique_ptr<FileBrowserItem>> children;
    zx::velmorant::FileEntry entry;
    FileBrowserItem* parent = nullptr;
    int sizeState = 0;
};
