#include "arch/src/jsonchunkmemory.h"

#include <new>

JsonChunkMemory::~JsonChunkMemory()
{
    for (std::byte* chunk : mChunks)
        ::operator delete(chunk);
}

void* JsonChunkMemory::do_allocate(size_t bytes, size_t alignment)
{
    if (alignment > sAlignment)
        throw std::bad_alloc();
    size_t size = (bytes + sAlignment - 1) & ~(sAlignment - 1);
    if (size <= mLeft) {
        std::byte* place = mNext;
        mNext += size;
        mLeft -= size;
        return place;
    }
    // Large requests (a long sequence's element list) get a chunk of their own and leave the
    // current chunk in use.
    mChunks.reserve(mChunks.size() + 1);
    size_t chunkSize = size > sChunkSize / 4 ? size : sChunkSize;
    auto* chunk = static_cast<std::byte*>(::operator new(chunkSize));
    mChunks.push_back(chunk);
    if (chunkSize == sChunkSize) {
        mNext = chunk + size;
        mLeft = sChunkSize - size;
    }
    return chunk;
}
