/*
 * Converts file sources, and maps from destination to source, between FileSrcData and JSON. A
 * source is written as a plain string when the path is all there is to say, otherwise as an object
 * with "src". The reader chooses by the shape of the node and also accepts manifest entries,
 * recognized by a "srcPath" string. In both object forms the size decides whether the other file
 * data is read.
 */
#include "apiclient/FileSrcData.h"

#include "apiclient/FileListing.h"
#include "arch/JsonNode.h"
#include "arch/JsonWriter.h"

#include <utility>

namespace zx::velmorant {

namespace {

void writePatterns(JsonWriter& writer, const FileSrcData& source)
{
    if (!source.include.empty()) {
        writer.Key("include");
        writeStringArray(writer, source.include);
    }
    if (!source.exclude.empty()) {
        writer.Key("exclude");
        writeStringArray(writer, source.exclude);
    }
}

// "access" may be a number or a text of the letters r, w and x.
int32_t readAccess(const qv::JsonNode& value)
{
    // The tag is asked for on scalars alone. Other kinds become NotScalar and end in the default
    // branch, which reports an error.
    const auto tag = value.kind() == qv::JsonNode::Scalar ? value.scalarTag() : qv::JsonNode::NotScalar;
    switch (tag) {
    case qv::JsonNode::Null:
        return 0;
    case qv::JsonNode::Integer:
    case qv::JsonNode::UnsignedInteger:
        return static_cast<int32_t>(value.asUInt64());
    case qv::JsonNode::String: {
        // The letters add up as Unix permission bits: "rw" gives 4 + 2 = 6 and "rwx" gives 7.
        // Other characters, such as '-', add 0.
        int32_t access = 0;
        for (char letter : value.asString())
            access += letter == 'r' ? 4 : letter == 'w' ? 2 : letter == 'x' ? 1 : 0;
        return access;
    }
    default:
        value.reportError("Expected int or string", qv::JsonNode::Runtime);
        return 0;
    }
}

void readManifestEntry(const qv::JsonNode& node, FileSrcData& source)
{
    std::string path;
    node.get("srcPath", path);
    source.src = RemotePath(std::move(path));
    // Without a file size the entry is just a path, and flags keeps the value set by the reset in
    // readFileSrcData.
    if (!node.get("fileSize", source.size))
        return;
    bool emptyFolder = false;
    bool executable = false;
    node.getOr("isEmptyDir", emptyFolder, false);
    node.getOr("executable", executable, false);
    source.flags = emptyFolder ? FileSrcData::EmptyFolder : FileSrcData::File;
    // 1 is what readAccess gives for "x", so both object forms agree on the executable bit.
    source.access = executable ? 1 : 0;
    node.get("modificationTime", source.mtimeus);
}

void readSourceObject(const qv::JsonNode& node, FileSrcData& source)
{
    std::string path;
    if (node.getRequired("src", path))
        source.src = RemotePath(std::move(path));
    node.get("include", source.include);
    node.get("exclude", source.exclude);
    // Without "size" the flags, time and access are ignored even if present. With it, missing
    // flags mean an ordinary file.
    if (!node.get("size", source.size))
        return;
    node.getOr("flags", source.flags, static_cast<uint16_t>(FileSrcData::File));
    node.get("mtimeus", source.mtimeus);
    if (const qv::JsonNode* access = node.childByKey("access"))
        source.access = readAccess(*access);
}

// Checks the type as well as the presence, so a "srcPath" that is not a string does not select the
// manifest form.
bool isStringMember(const qv::JsonNode& node, const std::string& key)
{
    const qv::JsonNode* member = node.childByKey(key);
    return member && member->kind() == qv::JsonNode::Scalar && member->scalarTag() == qv::JsonNode::String;
}

} // namespace

// Returns false when the destination is already in the map. emplace does not replace, so the
// source added first stays.
bool addFileDestMapping(FileDestMapping& mapping, const RemotePath& destination, FileSrcData source)
{
    return mapping.emplace(destination, std::move(source)).second;
}

void writeFileSrcData(JsonWriter& writer, const FileSrcData& source)
{
    const std::string& path = source.src.genericString();
    // The short form is used when it loses nothing. A source with just an exclude pattern becomes
    // an object with "src" and "exclude" but no size or flags.
    if (source.flags == FileSrcData::NotGiven && source.include.empty() && source.exclude.empty()) {
        writer.String(path);
        return;
    }
    writer.StartObject();
    writer.Key("src");
    writer.String(path);
    writePatterns(writer, source);
    if (source.flags != FileSrcData::NotGiven) {
        writer.Key("flags");
        writer.Uint(source.flags);
        writer.Key("size");
        writer.Uint64(source.size);
        writer.Key("access");
        writer.Int(source.access);
        writer.Key("mtimeus");
        writer.Uint64(source.mtimeus);
    }
    writer.EndObject();
}

void readFileSrcData(const qv::JsonNode& node, FileSrcData& source)
{
    // The reset removes data from an earlier read. A node that is neither a string nor a mapping
    // leaves source in this default state.
    source = FileSrcData();
    if (node.kind() == qv::JsonNode::Scalar && node.scalarTag() == qv::JsonNode::String)
        source.src = RemotePath(std::string(node.asString()));
    else if (node.kind() == qv::JsonNode::Mapping && isStringMember(node, "srcPath"))
        readManifestEntry(node, source);
    else if (node.kind() == qv::JsonNode::Mapping)
        readSourceObject(node, source);
}

void writeFileDestMapping(JsonWriter& writer, const FileDestMappingRef& mapping)
{
    writer.StartObject();
    // A null mapping still yields an empty object, because a caller such as sendCreateManifest has
    // already written the key and a value must follow.
    if (mapping) {
        for (const auto& [destination, source] : *mapping) {
            writer.Key(destination.genericString());
            writeFileSrcData(writer, source);
        }
    }
    writer.EndObject();
}

} // namespace zx::velmorant
