#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qv {
class JsonNode;
}

// The entries of one file list by path, for lookups over lists of 100,000 files: one flat
// open-addressing table, where a node-based map spends its time on cache misses. The paths are
// views into the list, which outlives the index; a later entry replaces an earlier one.
class PathIndex {
public:
    void reserve(size_t count);
    void insertOrAssign(std::string_view path, const qv::JsonNode* entry);
    // Null when the path is not indexed.
    const qv::JsonNode* find(std::string_view path) const;
    bool contains(std::string_view path) const { return find(path) != nullptr; }

private:
    struct Slot {
        size_t hash = 0;
        std::string_view path;
        const qv::JsonNode* entry = nullptr; // null for a free slot
    };

    size_t slotOf(std::string_view path, size_t hash) const;
    void grow();

    std::vector<Slot> mSlots;
    size_t mCount = 0;
};
