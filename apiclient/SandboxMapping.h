#pragma once

#include <cstdint>
#include <map>
#include <string>

class JsonWriter;

namespace qv {
class JsonNode;
}

namespace zx::velmorant {

// The sandbox roots of one server user: each root name stands for a local folder, a folder on a
// network share or a place in an S3-compatible bucket.
//
// The records hold credentials (share password, S3 keys, proxy password). They are overwritten
// whenever a record lets go of them (destruction, assignment), and no reader or writer here
// logs a value.
struct SandboxMapping {
    struct S3SettingsFields {
        std::string bucketName;
        std::string region;
        std::string endpointOverride;
        std::string scheme;
        std::string accessKeyId;
        std::string secretKey;
        std::string sessionToken;
        std::string proxyScheme;
        std::string proxyHost;
        uint16_t proxyPort = 0;
        std::string proxyUserName;
        std::string proxyPassword;
        bool verifySSL = true;
        std::string caPath;
        std::string caFile;
        bool useVirtualAdressing = true;
    };

    // The fields live in a plain base so that copying stays member by member while this type
    // wipes the secrets it is about to drop.
    struct S3Settings : S3SettingsFields {
        S3Settings() = default;
        S3Settings(const S3Settings& other) = default;
        S3Settings(S3Settings&& other) noexcept = default;
        S3Settings& operator=(const S3Settings& other);
        S3Settings& operator=(S3Settings&& other) noexcept;
        ~S3Settings();

        void wipeSecrets();
    };

    enum Kind : int32_t {
        FileSystem = 0, // a local path, or a path on a network share when shareName is set
        S3 = 1,
    };

    struct PathFields {
        int32_t kind = FileSystem;
        std::string path;
        S3Settings s3; // used when kind is S3
        std::string shareName;
        std::string userName;
        std::string password;
    };

    struct Path : PathFields {
        explicit Path(std::string rootPath = std::string());
        Path(const Path& other) = default;
        Path(Path&& other) noexcept = default;
        Path& operator=(const Path& other);
        Path& operator=(Path&& other) noexcept;
        ~Path();
    };

    using Roots = std::map<std::string, Path>;

    std::string userName;
    Roots roots;
};

// A root: a string for a local path, an object of "type" "File" (share) or "S3".
void writeSandboxPath(JsonWriter& writer, const SandboxMapping::Path& path);
// One user's roots ("sandboxRoots"): {rootName: root, ...} in name order.
void writeSandboxMapping(JsonWriter& writer, const SandboxMapping::Roots& roots);

// The readers below report errors through the node: logged, and thrown when its throw flag is
// set. Each returns false when something could not be read, so that a caller can refuse to edit
// an incomplete list; what was read stays in the output.
bool readSandboxPath(const qv::JsonNode& node, SandboxMapping::Path& path);
bool readSandboxMapping(const qv::JsonNode& node, SandboxMapping::Roots& roots);
// The answer of "getSandboxMappings": {userName: roots object, or false for no roots}. Stops at
// the first user that cannot be read.
bool readSandboxMappings(const qv::JsonNode& node, std::map<std::string, SandboxMapping>& mappings);

// Logs the message at Error level and throws std::runtime_error when the node throws.
void sandboxMappingError(const qv::JsonNode& node, const std::string& message);

} // namespace zx::velmorant
