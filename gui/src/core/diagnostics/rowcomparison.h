#pragma once

#include "apiclient/FileListing.h"
#include "core/monitor/manifestinfo.h"

// How one file of a finished transfer compares between the sending and the receiving server.
// A side is null when its server returned no listing (or no entry) for the file.
struct RowComparison {
    enum class Status { Match, FileMissing, Mismatch };

    Status status = Status::FileMissing;
    // A hash the server did not compute proves nothing, so an empty one never matches.
    bool checksumMissing = false;
    bool sourceModifiedChanged = false;
    bool sourceSizeChanged = false;
    bool destinationSizeChanged = false;

    static RowComparison compare(const monitor::ManifestItem& item, const zx::velmorant::FileListing::Entry* source,
                                 const zx::velmorant::FileListing::Entry* destination);

    // The untranslated status word: "match", "file missing" or "mismatch".
    const char* statusWord() const;
};
