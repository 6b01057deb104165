#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bump allocator for everything one reader's documents consist of: the text they were read
// from, their nodes and their member and element lists. It takes memory in chunks of at most
// 64 KB, so that repeated parses reuse heap memory instead of mapping and faulting in ever
// larger fresh blocks; nothing is freed, or destroyed, before the allocator itself.
class JsonChunkMemory {
public:
    JsonChunkMemory() = default;
    ~JsonChunkMemory();
    JsonChunkMemory(const JsonChunkMemory&) = delete;
    JsonChunkMemory& operator=(const JsonChunkMemory&) = delete;

    // Uninitialised room for count objects; throws std::bad_alloc.
    template <typename T>
    T* allocateArray(size_t count)
    {
        static_assert(alignof(T) <= sAlignment);
        return static_cast<T*>(allocate(count * sizeof(T), alignof(T)));
    }

private:
    void* allocate(size_t bytes, size_t alignment)
    {
        size_t misalignment = reinterpret_cast<uintptr_t>(mNext) & (alignment - 1);
        size_t padding = misalignment ? alignment - misalignment : 0;
        if (padding + bytes > mLeft)
            return allocateInNewChunk(bytes);
        std::byte* place = mNext + padding;
        mNext = place + bytes;
        mLeft -= padding + bytes;
        return place;
    }

    void* allocateInNewChunk(size_t bytes);

    static constexpr size_t sFirstChunkSize = 1024;
    static constexpr size_t sChunkSize = 64 * 1024;
    // Chunks come from operator new, which aligns them this far.
    static constexpr size_t sAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    std::vector<std::byte*> mChunks;
    std::byte* mNext = nullptr;
    size_t mLeft = 0;
    size_t mNextChunkSize = sFirstChunkSize;
};
