/*
 * Compares a file's listings from the two servers with each other, which sets the status, and then
 * with the manifest item, which sets the change flags. The flags do not affect the status.
 */
#include "core/diagnostics/rowcomparison.h"

#include <cstdint>

RowComparison RowComparison::compare(const monitor::ManifestItem& item, const zx::velmorant::FileListing::Entry* source,
                                     const zx::velmorant::FileListing::Entry* destination)
{
    RowComparison row;
    // With either side null the status stays FileMissing and checksumMissing stays false.
    if (source && destination) {
        row.checksumMissing = source->hash.empty() || destination->hash.empty();
        const bool same = !row.checksumMissing && source->size == destination->size && source->hash == destination->hash;
        row.status = same ? Status::Match : Status::Mismatch;
    }
    // UINT64_MAX in the manifest skips the comparison. The division drops the remainder, so
    // 5999999 compares as 5 with mtime.
    if (source && item.modificationTime != UINT64_MAX)
        row.sourceModifiedChanged = static_cast<int64_t>(item.modificationTime / 1000000) != source->mtime;
    if (source && item.fileSize != UINT64_MAX)
        row.sourceSizeChanged = item.fileSize != source->size;
    if (destination && item.fileSize != UINT64_MAX)
        row.destinationSizeChanged = item.fileSize != destination->size;
    return row;
}

const char* RowComparison::statusWord() const
{
    switch (status) {
    case Status::Match:
        return "match";
    case Status::Mismatch:
        return "mismatch";
    case Status::FileMissing:
        break;
    }
    return "file missing";
}
