#include "arch/src/jsonchunkmemory.h"

#include <memory>
#include <new>

JsonChunkMemory::~JsonChunkMemory()
{
    for (std::byte* chunk : mChunks)
        ::operator delete(chunk);
}

void* JsonChunkMemory::do_allocate(size_t bytes, size_t alignment)
{
    void* place = mNext;
    if (mNext && std::align(alignment, bytes, place, mLeft)) {
        mNext = static_cast<std::byte*>(place) + bytes;
        mLeft -= bytes;
        return place;
    }
    // Large requests (a long sequence's element list) get a chunk of their own and leave the
    // current chunk in use.
    size_t size = bytes + alignment > sChunkSize / 4 ? bytes + alignment : sChunkSize;
    mChunks.reserve(mChunks.size() + 1);
    auto* chunk = static_cast<std::byte*>(::operator new(size));
    mChunks.push_back(chunk);
    place = chunk;
    size_t left = size;
    std::align(alignment, bytes, place, left);
    if (size != sChunkSize)
        return place;
    mNext = static_cast<std::byte*>(place) + bytes;
    mLeft = left - bytes;
    return place;
}
