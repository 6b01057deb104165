#pragma once

#include "arch/JsonNode.h"

#include <cstdint>
#include <string>
#include <vector>

class JsonWriter;

namespace zx::velmorant {

// The listing of one path as a server reports it for "lsListAsync".
struct FileListing {
    struct Entry {
        std::string name;
        std::string hash; // checksum text when one was asked for
        uint16_t type = 0;
        int32_t access = 0;
        uint64_t size = 0;
        int64_t mtime = 0;
        uint64_t mtimeus = 0;
    };

    std::string path;
    std::string error; // empty when the path was listed
    std::vector<Entry> files;
    std::vector<std::string> supportedHashType;
};

// Lenient readers: an absent key leaves its field as it was; errors follow the node's throw flag.
void readFileListing(const qv::JsonNode& node, FileListing& listing);
void readFileListingEntry(const qv::JsonNode& node, FileListing::Entry& entry);

// The object that readFileListing reads; "hash" is written only when it is not empty.
void writeFileListing(JsonWriter& writer, const FileListing& listing);
// The members of one entry, inside an object its caller opens (and may add to).
void writeFileListingEntryMembers(JsonWriter& writer, const FileListing::Entry& entry);

// A JSON array with one string per element, in order.
void writeStringArray(JsonWriter& writer, const std::vector<std::string>& strings);

} // namespace zx::velmorant

namespace qv {
// Makes JsonNode::get and JsonNode::store read a sequence of listing entries.
template <>
void JsonNode::store<zx::velmorant::FileListing::Entry>(std::vector<zx::velmorant::FileListing::Entry>& out) const;
} // namespace qv
