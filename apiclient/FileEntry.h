#pragma once

#include "apiclient/RemotePath.h"

#include <cstdint>
#include <string>

namespace zx::velmorant {

// One entry of a remote folder listing, as the file browser shows it.
struct FileEntry {
    // Bits of `type`.
    enum TypeBits : uint16_t {
        SymbolicLink = 0x1,
        Folder = 0x2,
        File = 0x4,
        RootFolder = 0x8, // set by the client on the entries of the roots view
        AlwaysShown = 0x10,
        NeverShown = 0x20,
    };
    // Bits of `feature`, on folders.
    enum FeatureBits : uint16_t {
        SharedFolder = 0x1,
        WatchFolder = 0x2,
    };

    RemotePath path;   // the listed folder joined with the entry name
    std::string hash;  // checksum text as the server sent it
    uint16_t type = 0;
    uint16_t feature = 0;
    int32_t access = 0; // 4 read, 2 write, 1 execute; 0 no access
    uint64_t size = 0;
    int64_t mtime = 0;  // seconds since the Unix epoch
    uint64_t mtimeus = 0;
};

} // namespace zx::velmorant
