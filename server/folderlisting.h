#pragma once

#include "apiclient/FileListing.h"

#include <cstdint>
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

// Describes the object at localPath without following a link there. A link shows its target's
// kind and size only when the target lies inside rootPath; one that leads out shows as a bare
// link with no access. False with errno's value in *error when the object cannot be read.
bool describeEntry(const std::string& localPath, const std::string& rootPath, std::string name, ListingEntry* entry,
                   int* error);

// The entries of a folder (without "." and ".."), in name order.
bool listFolder(const std::string& localFolder, const std::string& rootPath, std::vector<ListingEntry>* entries,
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

// Lower-case hex digest of a file's content; false with errno's value in *error.
bool fileDigest(const std::string& localPath, const std::string& type, std::string* hex, int* error);
