#include "arch/src/jsonchunkmemory.h"

#include <cstdint>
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
    size_t misalignment = reinterpret_cast<uintptr_t>(mNext) & (alignment - 1);
    size_t padding = misalignment ? alignment - misalignment : 0;
    if (padding + bytes <= mLeft) {
        std::byte* place = mNext + padding;
        mNext = place + bytes;
        mLeft -= padding + bytes;
        return place;
    }
    // Large requests (a long sequence's element list) get a chunk of their own and leave the
    // current chunk in use.
    mChunks.reserve(mChunks.size() + 1);
    size_t chunkSize = bytes > sChunkSize / 4 ? bytes : sChunkSize;
    auto* chunk = static_cast<std::byte*>(::operator new(chunkSize));
    mChunks.push_back(chunk);
    if (chunkSize == sChunkSize) {
        mNext = chunk + bytes;
        mLeft = sChunkSize - bytes;
    }
    return chunk;
}
