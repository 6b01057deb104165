/*
 * Converts a Manifest to JSON text and fills one from a file holding such text. Both functions
 * spell the same keys, so a key changed in one must be changed in the other, or the field is lost
 * on reading. The link token and containsS3Files are not part of the text.
 */
#include "server/transfer/manifestfile.h"

#include "server/secretfiles.h"

#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"

std::string manifestText(const Manifest& manifest)
{
    JsonWriter writer;
    writer.StartObject();
    writer.Key("manifestId");
    writer.String(manifest.manifestId);
    writer.Key("owner");
    writer.String(manifest.owner);
    writer.Key("creationTime");
    writer.Uint64(manifest.creationTime);
    writer.Key("totalSize");
    writer.Uint64(manifest.totalSize);
    writer.Key("entries");
    writer.StartArray();
    for (const ManifestEntry& entry : manifest.entries) {
        writer.StartObject();
        writer.Key("destPath");
        writer.String(entry.destPath);
        writer.Key("srcPath");
        writer.String(entry.srcPath);
        writer.Key("size");
        writer.Uint64(entry.size);
        writer.Key("mtimeus");
        writer.Uint64(entry.mtimeus);
        writer.Key("emptyDir");
        writer.Bool(entry.emptyDir);
        writer.Key("executable");
        writer.Bool(entry.executable);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return writer.getString();
}

// False comes only from an unreadable file, text that does not parse or a root that is no mapping.
// The written manifestId is not read back.
bool readManifestFile(const std::string& path, Manifest* manifest)
{
    std::string text;
    JsonReader reader;
    if (!readWholeFile(path, &text) || !reader.parse(text) || reader.root()->kind() != qv::JsonNode::Mapping)
        return false;
    const qv::JsonNode& root = *reader.root();
    root.get("owner", manifest->owner);
    root.get("creationTime", manifest->creationTime);
    // The total is taken from the file, not summed again from the entries.
    root.get("totalSize", manifest->totalSize);
    // Without a sequence under `entries` the call still succeeds and adds none. Entries are
    // appended, so the caller should pass a manifest whose list is empty.
    if (const qv::JsonNode* entries = root.childByKey("entries"); entries && entries->kind() == qv::JsonNode::Sequence) {
        for (const qv::JsonNode* node : entries->sequence()) {
            ManifestEntry entry;
            node->get("destPath", entry.destPath);
            node->get("srcPath", entry.srcPath);
            node->get("size", entry.size);
            node->get("mtimeus", entry.mtimeus);
            node->get("emptyDir", entry.emptyDir);
            node->get("executable", entry.executable);
            manifest->entries.push_back(std::move(entry));
        }
    }
    return true;
}
