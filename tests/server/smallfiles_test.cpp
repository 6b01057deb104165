// Transfers of many small files: every file arrives under its manifest name and in manifest
// order, and a transfer killed at any point leaves neither a partial file nor a lost earlier copy.
#include "transfertestpair.h"

#include "support/standinserver.h"
#include "support/waitfor.h"

#include "apiclient/API.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace zx::velmorant;
using namespace transfer_test;

namespace {

constexpr int kFiles = 240;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string relativeName(int i)
{
    return "tree/d" + std::to_string(i % 7) + "/file-" + std::to_string(i) + ".txt";
}

// The files sent: each of them distinct and 4 KiB long.
std::string newContent(int i)
{
    std::string text(4096, static_cast<char>('a' + i % 26));
    text.replace(0, std::to_string(i).size(), std::to_string(i));
    return text;
}

void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> partialFiles(const std::string& root)
{
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        if (item.path().filename().string().rfind(".velmorant-part-", 0) == 0)
            found.push_back(item.path().string());
    }
    return found;
}

int filesWithNewContent(const std::string& root)
{
    int count = 0;
    for (int i = 0; i < kFiles; ++i)
        count += readAll(root + "/" + relativeName(i)) == newContent(i);
    return count;
}

// The sender's tree, and an older copy of every file on the receiver.
void prepare(TransferPair& pair)
{
    for (int i = 0; i < kFiles; ++i) {
        writeText(pair.senderRoot() + "/" + relativeName(i), newContent(i));
        writeText(pair.receiverRoot() + "/" + relativeName(i), "old copy " + std::to_string(i));
    }
}

TransferRequest treeRequest(double rateKbps)
{
    TransferRequest request;
    FileSrcData source;
    source.src = RemotePath("/data/tree");
    (*request.mappings)[RemotePath("/data/tree")] = source;
    request.destinationRateKbps = rateKbps;
    return request;
}

TEST(SmallFiles, EveryFileArrivesUnderItsManifestNameInManifestOrder)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    prepare(pair);
    std::string error;
    const std::string id = pair.start(treeRequest(0), &error);
    ASSERT_FALSE(id.empty()) << error;
    ASSERT_EQ(pair.waitForEnd(id, 60000), "complete");
    EXPECT_EQ(filesWithNewContent(pair.receiverRoot()), kFiles);
    EXPECT_TRUE(partialFiles(pair.receiverRoot()).empty());

    std::string manifestId;
    pair.sendItem(id).returnValue.get("manifestId", manifestId);
    APIResponse manifest;
    ASSERT_TRUE(pair.senderApi().sendGetManifestFiles(manifestId, nullptr, &manifest)) << manifest.message;
    std::vector<std::string> expected;
    const qv::JsonNode* mappings = manifest.returnValue.childByKey("fileMappings");
    ASSERT_TRUE(mappings);
    for (uint64_t i = 0; i < mappings->size(); ++i) {
        std::string destPath;
        mappings->childAt(i).get("destPath", destPath);
        expected.push_back(destPath);
    }
    ASSERT_EQ(expected.size(), size_t(kFiles));

    const std::optional<APIResponse> received = pair.recvItem(id);
    ASSERT_TRUE(received);
    const qv::JsonNode* info = received->returnValue.childByKey("info");
    ASSERT_TRUE(info);
    std::vector<std::string> arrived;
    ASSERT_TRUE(info->get("filePaths", arrived));
    EXPECT_EQ(arrived, expected);
}

struct KillPoint {
    const char* side; // "sender" or "receiver"
    int afterFiles;   // files replaced on the receiver before the kill
};

class SmallFilesKilled : public testing::TestWithParam<KillPoint> {};

TEST_P(SmallFilesKilled, LeavesNoPartialFileAndLosesNoEarlierCopy)
{
    const KillPoint point = GetParam();
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    prepare(pair);
    std::string error;
    // Slow enough (about 5 s) that every kill point falls inside the transfer.
    const std::string id = pair.start(treeRequest(1600), &error);
    ASSERT_FALSE(id.empty()) << error;
    ASSERT_TRUE(waitFor([&] { return filesWithNewContent(pair.receiverRoot()) >= point.afterFiles; }, 60000));
    const bool killReceiver = std::string(point.side) == "receiver";
    test_support::StandInServer& killed = killReceiver ? pair.receiver() : pair.sender();
    ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
    const int replaced = filesWithNewContent(pair.receiverRoot());
    EXPECT_LT(replaced, kFiles) << "the transfer ended before the kill";

    // The killed side starts again on its own state; the receiver's leftovers go by then.
    test_support::StandInServer again({.address = killed.address(),
                                       .stateDir = killed.stateDir(),
                                       .extraArguments = {"--root", "data=" + (killReceiver ? pair.receiverRoot()
                                                                                           : pair.senderRoot())}});
    ASSERT_TRUE(again.start(&error)) << error;
    if (!killReceiver) { // the receiver gives the cut connection up by itself
        EXPECT_TRUE(waitFor([&] { return partialFiles(pair.receiverRoot()).empty(); }, 60000));
    }
    EXPECT_EQ(partialFiles(pair.receiverRoot()), std::vector<std::string>());
    // Every file is whole: the new copy, or the old one where the new had not arrived.
    for (int i = 0; i < kFiles; ++i) {
        const std::string text = readAll(pair.receiverRoot() + "/" + relativeName(i));
        EXPECT_TRUE(text == newContent(i) || text == "old copy " + std::to_string(i)) << relativeName(i);
    }
    EXPECT_GE(filesWithNewContent(pair.receiverRoot()), replaced);
}

INSTANTIATE_TEST_SUITE_P(AtSeveralPoints, SmallFilesKilled,
                         testing::Values(KillPoint {"receiver", 0}, KillPoint {"receiver", 40},
                                         KillPoint {"receiver", 170}, KillPoint {"sender", 0},
                                         KillPoint {"sender", 40}, KillPoint {"sender", 170}),
                         [](const testing::TestParamInfo<KillPoint>& info) {
                             return std::string(info.param.side) + "After" + std::to_string(info.param.afterFiles);
                         });

} // namespace
