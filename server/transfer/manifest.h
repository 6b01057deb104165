#pragma once

#include "apiclient/FileSrcData.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class SandboxResolver;

// One file (or empty folder) of a manifest: where it goes on the receiver and where it comes
// from on this server (both wire paths).
struct ManifestEntry {
    std::string destPath;
    std::string srcPath;
    uint64_t size = 0;
    uint64_t mtimeus = 0;
    bool emptyDir = false;
    bool executable = false;
};

// The expanded file set of a transfer, fixed once built.
struct Manifest {
    std::string manifestId;
    std::string owner;
    // The link this manifest was made through; empty when an account made it.
    std::string linkToken;
    uint64_t creationTime = 0;
    std::vector<ManifestEntry> entries;
    uint64_t totalSize = 0;
    bool containsS3Files = false;
};

// Manifest flag: skip sources that cannot be read instead of failing the manifest.
constexpr uint32_t kManifestSkipErrors = 0x10;
// Symbolic-link option: follow links inside folders (to targets inside the user's roots).
constexpr uint32_t kSymlinkCopyContents = 1;

struct ManifestRequest {
    std::vector<std::pair<std::string, zx::velmorant::FileSrcData>> mappings; // destination -> source
    uint32_t symlinkOptions = kSymlinkCopyContents;
    uint32_t manifestFlags = 0;
};

// Expands folders (with their include and exclude patterns) into files, every path confined by
// the sandbox. A file entry that comes with its size (flags 4) is taken as described, so that
// generated test files need not exist. Stops early, with false, when `stopping` says so.
bool buildManifest(const SandboxResolver& sandbox, const ManifestRequest& request,
                   const std::function<bool()>& stopping, Manifest* manifest, std::string* error);
