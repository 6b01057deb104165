#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class FileBrowserItem;

// One folder's rows in the name column's order, worked out once. A sort of a large folder then
// compares two numbers per step instead of two names spread over the heap.
class FileNameRanks {
public:
    struct Row {
        uint16_t group = 0; // folders, files and roots sort apart, in this order
        std::string_view name;
    };

    FileNameRanks() = default;
    FileNameRanks(const FileBrowserItem* folder, const std::vector<Row>& rows);

    const FileBrowserItem* folder() const { return mFolder; }
    int size() const { return int(mRanks.size()); }
    // Rows with the same group and name share a rank, so a stable sort keeps their order.
    uint32_t rank(int row) const { return mRanks[size_t(row)]; }

    // A link to a folder groups with the folders.
    static uint16_t groupOf(uint16_t fileType);
    // The order of QString comparison (UTF-16 code units) on UTF-8 names, without converting them.
    static bool nameLess(std::string_view a, std::string_view b);

private:
    const FileBrowserItem* mFolder = nullptr;
    std::vector<uint32_t> mRanks;
};
