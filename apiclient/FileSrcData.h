#pragma once

#include "apiclient/RemotePath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class JsonWriter;

namespace qv {
class JsonNode;
}

namespace zx::velmorant {

// The source side of one manifest entry of a transfer.
struct FileSrcData {
    // Values of `flags`; others are carried unchanged.
    enum Flags : uint16_t {
        NotGiven = 0, // only a source path, with or without patterns
        EmptyFolder = 2,
        File = 4,
    };

    RemotePath src;
    std::vector<std::string> include; // patterns for a folder source, such as "*.mp4"
    std::vector<std::string> exclude;
    uint16_t flags = NotGiven;
    uint64_t size = 0;
    uint64_t mtimeus = 0;
    int32_t access = 0; // 4 read, 2 write, 1 execute
};

// The file set of a transfer: destination path to source. Destinations are compared by what they
// name on the server, so the set never holds two destinations with one generic form.
using FileDestMapping = std::map<RemotePath, FileSrcData>;
using FileDestMappingRef = std::shared_ptr<FileDestMapping>;

// Adds one file to a set. False, and the set unchanged, when it already holds the destination
// under another spelling ("C:\a" and "C:/a"): the server would see one key twice.
bool addFileDestMapping(FileDestMapping& mapping, const RemotePath& destination, FileSrcData source);

// Writes the shortest of the three forms: the path alone, {src, include?, exclude?}, or the full
// object when flags are given. Paths go out in their generic form.
void writeFileSrcData(JsonWriter& writer, const FileSrcData& source);

// Resets `source`, then reads a path string, a server's manifest entry ({"srcPath", "fileSize",
// ...}) or the object form that writeFileSrcData writes.
void readFileSrcData(const qv::JsonNode& node, FileSrcData& source);

// {destination: source, ...} in the set's order; a null set is written as {}.
void writeFileDestMapping(JsonWriter& writer, const FileDestMappingRef& mapping);

} // namespace zx::velmorant
