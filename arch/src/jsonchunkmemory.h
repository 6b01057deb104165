#pragma once

#include <cstddef>
#include <memory_resource>
#include <vector>

// Bump allocator for the member and element lists of one reader's documents. It takes memory
// in chunks of at most 64 KB, so that repeated parses reuse heap memory instead of mapping and
// faulting in ever larger fresh blocks; nothing is freed before the resource itself.
class JsonChunkMemory : public std::pmr::memory_resource {
public:
    JsonChunkMemory() = default;
    ~JsonChunkMemory() override;
    JsonChunkMemory(const JsonChunkMemory&) = delete;
    JsonChunkMemory& operator=(const JsonChunkMemory&) = delete;

private:
    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void*, size_t, size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    static constexpr size_t sFirstChunkSize = 1024;
    static constexpr size_t sChunkSize = 64 * 1024;
    // Chunks come from operator new, which aligns them this far.
    static constexpr size_t sAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    std::vector<std::byte*> mChunks;
    std::byte* mNext = nullptr;
    size_t mLeft = 0;
    size_t mNextChunkSize = sFirstChunkSize;
};
