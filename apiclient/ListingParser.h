#pragma once

#include "apiclient/FileEntry.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv {
class JsonNode;
}

namespace zx::velmorant {

// Turns a folder listing node ("path" plus a base64 "filelist" of rows, or a "files" array)
// into entries, appended to `entries` in the listing's order. Rows that cannot be read, and
// entries whose name is "." or "..", holds a separator (below a listed folder) or a ".." element
// (in the roots listing, which has no folder path), are dropped and counted in one warning:
// such a name would make a path outside the listed folder.
void parseListing(const qv::JsonNode& listing, std::vector<FileEntry>& entries);

// Parses one row "name|type|feature|size|mtime|mtimeus|access|hash"; the name may itself hold
// '|', so the fields are found from the right. False for a malformed row or an unsafe name, and
// the entry is then not to be used.
bool parseListingRow(const std::string& folderPath, std::string_view row, FileEntry& entry);

// The row of one entry named `name`, as a server writes it (the inverse of parseListingRow).
std::string formatListingRow(const std::string& name, const FileEntry& entry);

} // namespace zx::velmorant
