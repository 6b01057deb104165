#include "arch/src/jsonchunkmemory.h"

#include <algorithm>
#include <new>

JsonChunkMemory::~JsonChunkMemory()
{
    for (std::byte* chunk : mChunks)
        ::operator delete(chunk);
}

void* JsonChunkMemory::allocateInNewChunk(size_t bytes)
{
    // Large requests (a long sequence's element list, a large document's text) get a chunk of
    // their own and leave the current chunk in use.
    mChunks.reserve(mChunks.size() + 1);
    if (bytes > sChunkSize / 4) {
        auto* chunk = static_cast<std::byte*>(::operator new(bytes));
        mChunks.push_back(chunk);
        return chunk;
    }
    // Chunks double from a small first one: most documents are short replies, for which a large
    // block costs more to obtain and to give back than the whole parse.
    while (mNextChunkSize < bytes)
        mNextChunkSize *= 2;
    size_t chunkSize = mNextChunkSize;
    mNextChunkSize = std::min(mNextChunkSize * 2, sChunkSize);
    auto* chunk = static_cast<std::byte*>(::operator new(chunkSize));
    mChunks.push_back(chunk);
    mNext = chunk + bytes;
    mLeft = chunkSize - bytes;
    return chunk;
}
