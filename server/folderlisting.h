#pragma once

#include "apiclient/FileListing.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class JsonWriter;

// Entry kind bits of a listing.
constexpr uint16_t kEntryLink = 0x1;
constexpr uint16_t kEntryFolder = 0x2;
constexpr uint16_t kEntryFile = 0x4;
constexpr uint16_t kEntryNeverShown = 0x20;

// One row of a listing, as the listing commands report it: the client's entry (mtime in seconds,
// mtimeus in microseconds, access 4 read, 2 write, 1 execute) and the folder feature bits.
struct ListingEntry : zx::velmorant::FileListing::Entry {
    uint16_t feature = 0;
};

// Describes the object `entryName` in the open folder folderFd without following a link there.
// A link shows its target's kind and size only when the target lies beneath the root folder
// rootFd (belowRoot names the entry from there); one that leads out shows as a bare link with no
// access. False with errno's value in *error when the object cannot be read.
bool describeEntry(int folderFd, const std::string& entryName, int rootFd, const std::string& belowRoot,
                   std::string name, ListingEntry* entry, int* error);

// Opens the folder `name` inside the open folder folderFd for reading, never through a link.
int openFolderAt(int folderFd, const std::string& name, int* error);

// The entries of an open folder (without "." and ".."), in name order; the descriptor stays open.
// folderBelowRoot names the folder below the root folder rootFd ("." for the root itself).
bool listFolder(int folderFd, int rootFd, const std::string& folderBelowRoot, std::vector<ListingEntry>* entries,
                int* error);

// The listing node {"path", "filelist"} (binary rows, base64) or {"path", "files"}. Rows are
// separated by line feeds, so a folder holding a name with a line break is always sent in the
// "files" form, where no name can pass for a row of its own.
void writeListingNode(JsonWriter& writer, const std::string& path, const std::vector<ListingEntry>& entries,
                      bool binary);

// One entry as a JSON object, with the folder feature bits.
void writeEntryObject(JsonWriter& writer, const ListingEntry& entry);

// The checksum kinds the server computes: "sha1", "md5" and "s3" (the object-store tag of a
// single-part upload, which is the MD5 of the content).
const std::vector<std::string>& supportedHashTypes();
bool isSupportedHashType(const std::string& type);

// Lower-case hex digest of the file `name` in the open folder folderFd (never through a link);
// false with errno's value in *error.
// stop, asked between reads, ends it early with ECANCELED.
bool fileDigest(int folderFd, const std::string& name, const std::string& type, std::string* hex, int* error,
                const std::function<bool()>& stop = {});
