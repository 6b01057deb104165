/*
 * Converts sandbox mappings to and from JSON, where a user name leads to named roots and each root
 * to a path. A path is a plain string, a "File" object for a share or an "S3" object, and the
 * readers choose by node kind and then by the "type" member. Problems are logged and may throw;
 * otherwise the readers return false, possibly with partly filled results. The settings and path
 * types also wipe their secret strings before these are overwritten or destroyed.
 */
#include "apiclient/SandboxMapping.h"

#include "arch/JsonNode.h"
#include "arch/JsonWriter.h"
#include "arch/Logger.h"
#include "arch/Secret.h"

#include <stdexcept>
#include <utility>

namespace zx::velmorant {

namespace {

void writeStringMember(JsonWriter& writer, const char* key, const std::string& value)
{
    writer.Key(key);
    writer.String(value);
}

// The object form is needed because a plain string has no place for the share name and
// credentials; its keys must match those in readSharePath.
void writeSharePath(JsonWriter& writer, const SandboxMapping::Path& path)
{
    writer.StartObject();
    writeStringMember(writer, "type", "File");
    writeStringMember(writer, "shareName", path.shareName);
    writeStringMember(writer, "userName", path.userName);
    writeStringMember(writer, "password", path.password);
    writeStringMember(writer, "path", path.path);
    writer.EndObject();
}

void writeS3Path(JsonWriter& writer, const SandboxMapping::Path& path)
{
    const SandboxMapping::S3Settings& s3 = path.s3;
    writer.StartObject();
    writeStringMember(writer, "type", "S3");
    writeStringMember(writer, "scheme", s3.scheme);
    writeStringMember(writer, "bucketName", s3.bucketName);
    writeStringMember(writer, "region", s3.region);
    writeStringMember(writer, "endpointOverride", s3.endpointOverride);
    writeStringMember(writer, "accessKeyId", s3.accessKeyId);
    writeStringMember(writer, "secretKey", s3.secretKey);
    writeStringMember(writer, "sessionToken", s3.sessionToken);
    writeStringMember(writer, "proxyScheme", s3.proxyScheme);
    writeStringMember(writer, "proxyHost", s3.proxyHost);
    writer.Key("proxyPort");
    writer.Uint64(s3.proxyPort);
    writeStringMember(writer, "proxyUserName", s3.proxyUserName);
    writeStringMember(writer, "proxyPassword", s3.proxyPassword);
    writer.Key("verifySSL");
    writer.Bool(s3.verifySSL);
    writeStringMember(writer, "caPath", s3.caPath);
    writeStringMember(writer, "caFile", s3.caFile);
    writeStringMember(writer, "path", path.path);
    // readS3Path looks for this same spelling, so the key can only be changed in both places
    // together.
    writer.Key("useVirtualAdressing");
    writer.Bool(s3.useVirtualAdressing);
    writer.EndObject();
}

// Clears the S3 settings first so that nothing from an earlier target remains. Bucket name and
// both keys are required; if one is missing, the function stops with kind already set and the
// settings incomplete.
bool readS3Path(const qv::JsonNode& node, SandboxMapping::Path& path)
{
    path.kind = SandboxMapping::S3;
    path.s3 = SandboxMapping::S3Settings();
    SandboxMapping::S3Settings& s3 = path.s3;
    if (!node.getRequired("bucketName", s3.bucketName) || !node.getRequired("accessKeyId", s3.accessKeyId)
        || !node.getRequired("secretKey", s3.secretKey))
        return false;
    // Results are ignored from here on because these members are optional. That includes "path",
    // which a share must have.
    node.get("sessionToken", s3.sessionToken);
    node.get("scheme", s3.scheme);
    node.get("region", s3.region);
    node.get("endpointOverride", s3.endpointOverride);
    node.get("proxyScheme", s3.proxyScheme);
    node.get("proxyHost", s3.proxyHost);
    node.get("proxyPort", s3.proxyPort);
    node.get("proxyUserName", s3.proxyUserName);
    node.get("proxyPassword", s3.proxyPassword);
    node.get("verifySSL", s3.verifySSL);
    node.get("caPath", s3.caPath);
    node.get("caFile", s3.caFile);
    node.get("path", path.path);
    node.get("useVirtualAdressing", s3.useVirtualAdressing);
    return true;
}

// Does not reset the other members first, so it should be given a fresh Path, as
// readSandboxMapping does.
bool readSharePath(const qv::JsonNode& node, SandboxMapping::Path& path)
{
    path.kind = SandboxMapping::FileSystem;
    if (!node.getRequired("path", path.path))
        return false;
    node.get("shareName", path.shareName);
    node.get("userName", path.userName);
    node.get("password", path.password);
    return true;
}

// The type is compared exactly, so "s3" or "file" counts as unknown.
bool readPathObject(const qv::JsonNode& node, SandboxMapping::Path& path)
{
    std::string type;
    if (!node.getRequired("type", type))
        return false;
    if (type == "S3")
        return readS3Path(node, path);
    if (type == "File")
        return readSharePath(node, path);
    sandboxMappingError(node, "Invalid path specification: unknown path type.");
    return false;
}

// Accepts only a boolean false: the number 0 and the string "false" fail the tag test, which also
// has to come before asBool().
bool isFalse(const qv::JsonNode& node)
{
    return node.kind() == qv::JsonNode::Scalar && node.scalarTag() == qv::JsonNode::Bool && !node.asBool();
}

} // namespace

SandboxMapping::S3Settings& SandboxMapping::S3Settings::operator=(const S3Settings& other)
{
    // Without this test, a self-assignment would wipe the secrets and then copy the wiped strings
    // onto themselves.
    if (this != &other) {
        // Has to come before the assignment, which may release or reuse the old buffers with the
        // secrets still in them.
        wipeSecrets();
        S3SettingsFields::operator=(other);
    }
    return *this;
}

SandboxMapping::S3Settings& SandboxMapping::S3Settings::operator=(S3Settings&& other) noexcept
{
    if (this != &other) {
        wipeSecrets();
        S3SettingsFields::operator=(std::move(other));
    }
    return *this;
}

SandboxMapping::S3Settings::~S3Settings()
{
    wipeSecrets();
}

// Used by both assignments and the destructor, so a new secret member has to be added here to be
// wiped in all three.
void SandboxMapping::S3Settings::wipeSecrets()
{
    qv::secureWipeString(accessKeyId);
    qv::secureWipeString(secretKey);
    qv::secureWipeString(sessionToken);
    qv::secureWipeString(proxyPassword);
}

SandboxMapping::Path::Path(std::string rootPath)
{
    path = std::move(rootPath);
}

SandboxMapping::Path& SandboxMapping::Path::operator=(const Path& other)
{
    if (this != &other) {
        // Covers only the password of this path; the keys in s3 are the business of S3Settings and
        // its own assignment and destructor.
        qv::secureWipeString(password);
        PathFields::operator=(other);
    }
    return *this;
}

SandboxMapping::Path& SandboxMapping::Path::operator=(Path&& other) noexcept
{
    if (this != &other) {
        qv::secureWipeString(password);
        PathFields::operator=(std::move(other));
    }
    return *this;
}

SandboxMapping::Path::~Path()
{
    qv::secureWipeString(password);
}

// A file system path without a share name becomes a plain string, so a user name or password set
// without a share name is not written.
void writeSandboxPath(JsonWriter& writer, const SandboxMapping::Path& path)
{
    if (path.kind == SandboxMapping::FileSystem && path.shareName.empty())
        writer.String(path.path);
    else if (path.kind == SandboxMapping::FileSystem)
        writeSharePath(writer, path);
    else if (path.kind == SandboxMapping::S3)
        writeS3Path(writer, path);
}

void writeSandboxMapping(JsonWriter& writer, const SandboxMapping::Roots& roots)
{
    writer.StartObject();
    for (const auto& [name, path] : roots) {
        writer.Key(name);
        writeSandboxPath(writer, path);
    }
    writer.EndObject();
}

bool readSandboxPath(const qv::JsonNode& node, SandboxMapping::Path& path)
{
    // The string test must come before the general scalar test, which rejects numbers, booleans
    // and other scalars with an error of its own.
    if (node.kind() == qv::JsonNode::Scalar && node.scalarTag() == qv::JsonNode::String) {
        path = SandboxMapping::Path(std::string(node.asString()));
        return true;
    }
    if (node.kind() == qv::JsonNode::Scalar) {
        sandboxMappingError(node, "Invalid path specification: path names must be strings.");
        return false;
    }
    if (node.kind() == qv::JsonNode::Mapping)
        return readPathObject(node, path);
    sandboxMappingError(node, "Invalid path specification: unknown path format.");
    return false;
}

// Goes on after a bad entry so that the others are still read. Unless the error throws,
// {"a":"/x","b":5} returns false with both names stored, "b" with an empty path. If a name occurs
// twice, the later entry replaces the earlier one.
bool readSandboxMapping(const qv::JsonNode& node, SandboxMapping::Roots& roots)
{
    if (node.kind() != qv::JsonNode::Mapping) {
        node.reportError("Cannot store non-mapping value into a mapping type.", qv::JsonNode::Runtime);
        return false;
    }
    roots.clear();
    bool complete = true;
    for (const auto& [name, value] : node.mapping()) {
        SandboxMapping::Path path("");
        if (!readSandboxPath(*value, path))
            complete = false;
        roots.insert_or_assign(std::string(name), std::move(path));
    }
    return complete;
}

// A bad path inside a user's roots only makes the result false, but an empty mapping or a wrong
// value type ends the reading at once, leaving the users read so far in the map.
bool readSandboxMappings(const qv::JsonNode& node, std::map<std::string, SandboxMapping>& mappings)
{
    mappings.clear();
    if (node.kind() != qv::JsonNode::Mapping) {
        sandboxMappingError(node, "Invalid sandbox mappings specification: must by a mapping.");
        return false;
    }
    bool complete = true;
    for (const auto& [userName, value] : node.mapping()) {
        SandboxMapping mapping;
        mapping.userName = userName;
        if (value->kind() == qv::JsonNode::Mapping) {
            if (!readSandboxMapping(*value, mapping.roots))
                complete = false;
            // Bad entries are stored too, so this finds only mappings without any entry, not those
            // whose paths all failed.
            if (mapping.roots.empty()) {
                sandboxMappingError(node, "Sandbox mapping cannot be empty.");
                return false;
            }
        } else if (!isFalse(*value)) {
            sandboxMappingError(node, "Sandbox mapping be a mapping or false.");
            return false;
        }
        // emplace keeps the first entry if a user name occurs twice, unlike the roots, where the
        // last one wins.
        mappings.emplace(userName, std::move(mapping));
    }
    return complete;
}

// May return normally, since it throws only if the node asks for it; callers must therefore still
// return false themselves.
void sandboxMappingError(const qv::JsonNode& node, const std::string& message)
{
    // The message is passed as an argument, not as the format, so a percent sign in it is printed
    // as it is.
    LOG_ERROR("%s", message.c_str());
    if (node.throwsOnError())
        throw std::runtime_error(message);
}

} // namespace zx::velmorant
