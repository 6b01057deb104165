/*
 * Checks how a server's JSON answer and a set of permission bits turn into capability flags. Each
 * table row has its answer text built by the helper, parsed with JsonReader and passed to
 * ServerCapabilities::fromServerInfo, and the six flags and the version are then compared with the
 * row. The rows sit on both sides of the version limits 19, 31 and 36, where the rules change.
 */
#include "core/browser/connection/servercapabilities.h"

#include "arch/JsonReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every bit set, so a flag that is still false in such a row was refused by the version or the
// token settings, not by a missing permission.
constexpr uint64_t kAll = ~uint64_t(0);
constexpr uint64_t kCreate = ServerCapabilities::kCreateFolderBit;
constexpr uint64_t kRename = ServerCapabilities::kRenameBit;
constexpr uint64_t kDelete = ServerCapabilities::kDeleteBit;
constexpr uint64_t kDownload = ServerCapabilities::kDownloadLinkBit;
constexpr uint64_t kUpload = ServerCapabilities::kUploadLinkBit;
// A mask of several bits, unlike the single bits above. The row for version 36 with this mask
// alone expects the other five flags to stay false.
constexpr uint64_t kWatch = ServerCapabilities::kWatchFolderMask;

struct Case {
    const char* name;
    std::string answer;
    uint64_t permissions;
    // download, upload, create, rename, delete, watch
    bool expected[6];
    // The version the result should report, which can differ from the text sent: no version gives
    // 13, while -5 is kept as it is.
    int apiVersion;
};

// An empty version leaves the field out altogether, which is not the same as sending 0. For "31"
// with both switches false the text is
// {"apiVersion":31,"sharedTokensAvailable":false,"APITokensAvailable":false}.
std::string answer(const std::string& version, bool shared = true, bool api = true)
{
    std::string text = "{";
    if (!version.empty())
        text += "\"apiVersion\":" + version + ",";
    text += std::string("\"sharedTokensAvailable\":") + (shared ? "true" : "false");
    text += std::string(",\"APITokensAvailable\":") + (api ? "true" : "false") + "}";
    return text;
}

TEST(ServerCapabilities, FollowTheApiVersionAndThePermissionBits)
{
    // The row less one bit clears bit 33, which proves something only while that bit belongs to
    // kWatch. The 1 is widened to 64 bits first, as a shift by 33 would not fit an int.
    const Case cases[] = {
        // Old servers: only download links, whatever the permissions.
        {"no version counts as 13", answer(""), kAll, {true, false, false, false, false, false}, 13},
        {"18", answer("18"), kAll, {true, false, false, false, false, false}, 18},
        {"18 without shared tokens", answer("18", false), kAll, {false, false, false, false, false, false}, 18},
        {"negative", answer("-5"), kAll, {true, false, false, false, false, false}, -5},
        // 19 to 30: folder operations without looking at permissions; no upload links yet.
        {"19", answer("19"), 0, {true, false, true, true, true, false}, 19},
        {"30", answer("30"), 0, {true, false, true, true, true, false}, 30},
        // From 31 the permission bits decide.
        {"31 nothing permitted", answer("31"), 0, {false, false, false, false, false, false}, 31},
        {"31 everything", answer("31"), kAll, {true, true, true, true, true, false}, 31},
        {"31 create only", answer("31"), kCreate, {false, false, true, false, false, false}, 31},
        {"31 rename and delete", answer("31"), kRename | kDelete, {false, false, false, true, true, false}, 31},
        {"31 links", answer("31"), kDownload | kUpload, {true, true, false, false, false, false}, 31},
        {"31 links but no tokens", answer("31", false, false), kDownload | kUpload,
         {false, false, false, false, false, false}, 31},
        // Watch-folder automation from 36, with every bit of its mask.
        {"35 watch mask", answer("35"), kWatch, {false, false, false, false, false, false}, 35},
        {"36 watch mask", answer("36"), kWatch, {false, false, false, false, false, true}, 36},
        {"36 watch mask less one bit", answer("36"), kWatch & ~(uint64_t(1) << 33),
         {false, false, false, false, false, false}, 36},
        {"70 everything", answer("70"), kAll, {true, true, true, true, true, true}, 70},
    };
    for (const Case& c : cases) {
        JsonReader reader;
        ASSERT_TRUE(reader.parse(c.answer)) << c.answer;
        const ServerCapabilities got = ServerCapabilities::fromServerInfo(*reader.root(), c.permissions);
        // The order must match Case::expected, because the loop below compares by position and
        // reports just the flag's number.
        const bool actual[6] = {got.downloadLinks, got.uploadLinks, got.createFolders,
                                got.rename,        got.remove,      got.watchFolderAutomation};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(actual[i], c.expected[i]) << c.name << ", flag " << i;
        EXPECT_EQ(got.apiVersion, c.apiVersion) << c.name;
    }
}

} // namespace
