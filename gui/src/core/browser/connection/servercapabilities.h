#pragma once

#include <cstdint>

namespace qv {
class JsonNode;
}

// What the browser may offer on one server, from its getServerInfo answer and the user's
// permission mask.
struct ServerCapabilities {
    // Permission bits (value 2^bit) of the server user.
    static constexpr uint64_t kCreateFolderBit = uint64_t(1) << 0;
    static constexpr uint64_t kRenameBit = uint64_t(1) << 3;
    static constexpr uint64_t kDeleteBit = uint64_t(1) << 4;
    static constexpr uint64_t kDownloadLinkBit = uint64_t(1) << 17;
    static constexpr uint64_t kUploadLinkBit = uint64_t(1) << 21;
    // Every bit of this mask is needed for watch-folder automation.
    static constexpr uint64_t kWatchFolderMask = 0x3c00001e0ull;
    // The API version assumed when the answer names none.
    static constexpr int32_t kUnnamedApiVersion = 13;

    // Reads "apiVersion", "sharedTokensAvailable" and "APITokensAvailable" from the answer.
    static ServerCapabilities fromServerInfo(const qv::JsonNode& answer, uint64_t permissions);

    bool downloadLinks = false;
    bool uploadLinks = false;
    bool createFolders = false;
    bool rename = false;
    bool remove = false;
    bool watchFolderAutomation = false;
    int32_t apiVersion = kUnnamedApiVersion;
};
