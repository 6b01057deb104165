#include "core/watchfolders/pathindex.h"

#include <bit>
#include <functional>
#include <utility>

namespace {

// Kept at most half full, so that a probe rarely goes past its first slot.
size_t capacityFor(size_t count)
{
    return std::bit_ceil(count * 2 + 16);
}

} // namespace

void PathIndex::reserve(size_t count)
{
    if (capacityFor(count) <= mSlots.size())
        return;
    std::vector<Slot> old = std::exchange(mSlots, std::vector<Slot>(capacityFor(count)));
    for (const Slot& slot : old)
        if (slot.entry)
            mSlots[slotOf(slot.path, slot.hash)] = slot;
}

void PathIndex::grow()
{
    reserve(mSlots.size());
}

void PathIndex::insertOrAssign(std::string_view path, const qv::JsonNode* entry)
{
    if (capacityFor(mCount + 1) > mSlots.size())
        grow();
    const size_t hash = std::hash<std::string_view>()(path);
    Slot& slot = mSlots[slotOf(path, hash)];
    if (!slot.entry)
        ++mCount;
    slot = {hash, path, entry};
}

const qv::JsonNode* PathIndex::find(std::string_view path) const
{
    if (mSlots.empty())
        return nullptr;
    return mSlots[slotOf(path, std::hash<std::string_view>()(path))].entry;
}

// The slot holding the path, or the free slot where it belongs.
size_t PathIndex::slotOf(std::string_view path, size_t hash) const
{
    const size_t mask = mSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = mSlots[i];
        if (!slot.entry || (slot.hash == hash && slot.path == path))
            return i;
    }
}
