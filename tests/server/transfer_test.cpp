// Transfers between two running instances, driven through the client API.
#include "transfertestpair.h"

#include "apiclient/API.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <set>
#include <thread>

using namespace zx::velmorant;
using transfer_test::TransferPair;
using transfer_test::TransferRequest;
using transfer_test::treeChecksums;
using transfer_test::treeFolders;
using transfer_test::writeFile;

namespace {

FileSrcData sourcePath(const std::string& wirePath)
{
    FileSrcData source;
    source.src = RemotePath(wirePath);
    return source;
}

std::string statusOf(const APIResponse& item)
{
    std::string status;
    item.returnValue.get("status", status);
    return status;
}

TEST(TransferTest, OneFileArrivesWholeUnderTheSameId)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    writeFile(pair.senderRoot() + "/one.bin", 3 * 1000 * 1000 + 17, 1);
    TransferRequest request;
    (*request.mappings)[RemotePath("/data/copy/one.bin")] = sourcePath("/data/one.bin");
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;

    ASSERT_EQ(pair.waitForEnd(id, 20000), "complete");
    const APIResponse item = pair.sendItem(id, true);
    uint64_t acked = 0;
    uint64_t total = 0;
    item.returnValue.get("bytesAcked", acked);
    item.returnValue.get("totalBytes", total);
    EXPECT_EQ(total, 3000017u);
    EXPECT_EQ(acked, total);
    EXPECT_EQ(treeChecksums(pair.receiverRoot() + "/copy"), treeChecksums(pair.senderRoot()));

    const std::optional<APIResponse> received = pair.recvItem(id);
    ASSERT_TRUE(received);
    EXPECT_EQ(statusOf(*received), "complete");
}

} // namespace
