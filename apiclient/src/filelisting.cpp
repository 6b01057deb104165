/*
 * Converts file listings between JSON and FileListing, using the same member names in both
 * directions. The writer of a listing opens an object for each entry and leaves its members to a
 * separate function. The store specialization at the end turns a JSON sequence into a vector of
 * entries, reading them one by one with readFileListingEntry.
 */
#include "apiclient/FileListing.h"

#include "arch/JsonWriter.h"

namespace zx::velmorant {

void readFileListing(const qv::JsonNode& node, FileListing& listing)
{
    node.get("path", listing.path);
    node.get("error", listing.error);
    node.get("files", listing.files);
    node.get("supportedHashType", listing.supportedHashType);
}

void readFileListingEntry(const qv::JsonNode& node, FileListing::Entry& entry)
{
    node.get("name", entry.name);
    node.get("type", entry.type);
    node.get("size", entry.size);
    node.get("mtime", entry.mtime);
    node.get("mtimeus", entry.mtimeus);
    node.get("access", entry.access);
    // Without this reset, an entry that is filled a second time would keep its earlier hash. An
    // empty hash also makes the writer leave the key out.
    if (!node.get("hash", entry.hash))
        entry.hash.clear();
}

void writeFileListing(JsonWriter& writer, const FileListing& listing)
{
    writer.StartObject();
    writer.Key("path");
    writer.String(listing.path);
    writer.Key("error");
    writer.String(listing.error);
    writer.Key("files");
    writer.StartArray();
    for (const FileListing::Entry& entry : listing.files) {
        writer.StartObject();
        writeFileListingEntryMembers(writer, entry);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("supportedHashType");
    writeStringArray(writer, listing.supportedHashType);
    writer.EndObject();
}

// Writes no braces, so the caller must have an object open and can add members of its own to it.
void writeFileListingEntryMembers(JsonWriter& writer, const FileListing::Entry& entry)
{
    writer.Key("name");
    writer.String(entry.name);
    if (!entry.hash.empty()) {
        writer.Key("hash");
        writer.String(entry.hash);
    }
    writer.Key("type");
    writer.Uint(entry.type);
    writer.Key("access");
    writer.Int(entry.access);
    writer.Key("size");
    writer.Uint64(entry.size);
    writer.Key("mtime");
    writer.Int64(entry.mtime);
    writer.Key("mtimeus");
    writer.Uint64(entry.mtimeus);
}

void writeStringArray(JsonWriter& writer, const std::vector<std::string>& strings)
{
    writer.StartArray();
    for (const std::string& text : strings)
        writer.String(text);
    writer.EndArray();
}

} // namespace zx::velmorant

namespace qv {

template <>
void JsonNode::store<zx::velmorant::FileListing::Entry>(std::vector<zx::velmorant::FileListing::Entry>& out) const
{
    // The check comes before clear(), so a value of the wrong kind leaves the contents of out as
    // they were.
    if (kind() != Sequence) {
        reportError("Cannot store non-sequence value into a sequence type.", Runtime);
        return;
    }
    // Clearing first makes resize() build fresh entries. With resize() alone, old elements would
    // survive, and members absent from the JSON would show their former values.
    out.clear();
    out.resize(sequence().size());
    for (size_t i = 0; i < sequence().size(); ++i)
        zx::velmorant::readFileListingEntry(*sequence()[i], out[i]);
}

} // namespace qv
