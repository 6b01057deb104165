// Holders of links, and owners who swap a shared folder for a link leading out, against running
// stand-in instances.
#include "transfertestpair.h"

#include "support/standinserver.h"
#include "support/waitfor.h"

#include "apiclient/ListingParser.h"
#include "apiclient/ServerInfo.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <stdio.h>
#include <thread>
#include <unistd.h>

using namespace zx::velmorant;
using namespace transfer_test;
using test_support::adminUser;
using test_support::plainUser;

namespace {

// Swaps a shared folder for a symlink leading outside while transfers, manifests or listings use
// it, then checks that what arrived came from the real folder. The two transfer tests share one
// path: a link token is made, a slow transfer starts, the first file's arrival shows it is under
// way, the owner's moves swap the folder, and checksums are compared once the transfer ends. The
// other two check which transfer calls a token's permission mask opens, and race manifests and
// listings against a thread that exchanges folder and link.
constexpr uint64_t kListOnly = 0x20000006;
constexpr uint64_t kUpload = uint64_t(1) << 62;
constexpr uint64_t kDownload = 0x1801FFE0;
// With kFiles this sets how much is still to be sent when the swap happens: 6 * 32 KiB = 192 KiB
// at the rate set in startSlowTransfer. Less data or a higher rate could let a transfer finish
// before the swap, and the test would pass without testing anything.
constexpr uint64_t kFileSize = 32 * 1024;
constexpr int kFiles = 6;

bool exists(const std::string& path)
{
    // symlink_status looks at the last path component itself, so a link counts as existing even
    // when its target is gone. Links in the parent folders are still followed.
    return boost::filesystem::exists(boost::filesystem::symlink_status(path));
}

size_t entriesIn(const std::string& folder)
{
    size_t count = 0;
    // Counts direct entries only, without descending. The iterator's constructor throws if the
    // folder cannot be opened, so a missing folder is not mistaken for an empty one.
    for (auto it = boost::filesystem::directory_iterator(folder); it != boost::filesystem::directory_iterator(); ++it)
        ++count;
    return count;
}

// The path is written as the owner sees it, such as "/data/shared"; calls made with the token name
// the same folder "/shared".
std::string createLink(API& owner, const std::string& path, uint64_t permissions)
{
    APIResponse r;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void. After a failure the caller gets whatever the response holds as token.
    EXPECT_TRUE(owner.createAPIToken(&path, nullptr, nullptr, nullptr, &permissions, &r)) << r.message;
    return std::string(r.returnValue.child("token").asString());
}

SharedApi linkLogin(const test_support::StandInServer& server, const std::string& token)
{
    SharedApi api = server.connect();
    APIResponse r;
    EXPECT_TRUE(api->loginWithToken(token, nullptr, nullptr, &r)) << r.message;
    return api;
}

// Two steps of an asynchronous command; the command's own answer.
APIResponse runAsync(API& api, const std::function<bool(uint64_t&)>& start)
{
    // If start fails there is no id to ask about, and this default-built response goes back
    // unchanged; the reason for the refusal is not in it.
    APIResponse response;
    uint64_t id = 0;
    if (start(id))
        api.getRequestResult(id, &response);
    return response;
}

// The owner moves the shared folder aside and puts a link leading out in its place.
void swapSharedFolderForLink(API& owner)
{
    // The order matters: the name "/data/shared" has to be free before the link can take it. The
    // real folder lives on as "/data/shared.old", where the tests look for its files afterwards.
    APIResponse r =
        runAsync(owner, [&](uint64_t& id) { return owner.mvAsync("/data/shared", "/data/shared.old", id); });
    // A failed ASSERT leaves only this helper; the calling test carries on to its own checks.
    ASSERT_TRUE(r.success) << r.message;
    r = runAsync(owner, [&](uint64_t& id) { return owner.mvAsync("/data/out", "/data/shared", id); });
    ASSERT_TRUE(r.success) << r.message;
}

// What a sending server needs to reach the receiving one. Port and key are read from the
// receiver's own server info by receiverOf.
struct Receiver {
    std::string address;
    uint16_t port = 0;
    std::string publicKey;
};

Receiver receiverOf(TransferPair& pair)
{
    APIResponse response;
    EXPECT_TRUE(pair.receiverApi().getServerInfo(&response));
    ServerInfo info;
    readServerInfo(response.returnValue, info);
    return {pair.receiver().address(), static_cast<uint16_t>(info.receiverPort), info.publicKey};
}

// A transfer from sender's server at a slow rate, logged in on the receiver with the token or the
// admin account; the transfer id.
std::string startSlowTransfer(API& sender, const Receiver& to, const FileDestMappingRef& mappings,
                              const std::string& token)
{
    APIResponse r;
    // The low rate keeps the transfer running long enough for the swap to fall in the middle of
    // it.
    const SendRate rate(256);
    const bool authenticate = true;
    EXPECT_TRUE(sender.sendCreateDestination(to.address, &rate, &to.port, &authenticate, &to.publicKey, nullptr,
                                             nullptr, &r))
        << r.message;
    // Destination and manifest are made first because the transfer refers to both by id.
    const std::string destinationId(r.returnValue.child("destinationId").asString());
    const CopyLinksFlags links = 1;
    EXPECT_TRUE(sender.sendCreateManifest(mappings, &links, &r)) << r.message;
    const std::string manifestId(r.returnValue.child("manifestId").asString());
    // Either token or account, not both: with a token, user and password are passed as empty
    // strings; without one, the token pointer is null and the admin's name and password are used.
    const std::string user = token.empty() ? adminUser().name : std::string();
    const std::string password = token.empty() ? adminUser().password : std::string();
    EXPECT_TRUE(sender.sendCreateTransfer(destinationId, manifestId, nullptr, nullptr, nullptr, nullptr, &user,
                                          token.empty() ? nullptr : &token, &password, nullptr, nullptr, nullptr, &r))
        << r.message;
    return std::string(r.returnValue.child("transferId").asString());
}

// Returns the last status seen, also when waitFor gives up first, so a stuck transfer shows up in
// the caller's comparison with "complete". Stopping on "error" as well spares a failed transfer
// the full wait.
std::string waitForEnd(API& sender, const std::string& transferId)
{
    std::string status;
    waitFor([&] {
        APIResponse r;
        sender.sendGetTransfer(transferId, nullptr, &r);
        r.returnValue.get("status", status);
        return status == "complete" || status == "error";
    }, 60000);
    return status;
}

TEST(HostileLinks, AnUploadThroughALinkStaysInTheFolderTheLinkWasMadeFor)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    TempFolder outside;
    const std::string root = pair.receiverRoot();
    boost::filesystem::create_directories(root + "/shared");
    // The link is put in place beforehand under the receiver's root, so the owner can perform the
    // swap with plain moves through the API.
    ASSERT_EQ(::symlink(outside.path().c_str(), (root + "/out").c_str()), 0);
    const std::string token = createLink(pair.receiverApi(), "/data/shared", kListOnly | kUpload);
    boost::filesystem::create_directories(pair.senderRoot() + "/up");
    auto mappings = std::make_shared<FileDestMapping>();
    for (int i = 1; i <= kFiles; ++i) {
        const std::string name = "f" + std::to_string(i);
        writeFile(pair.senderRoot() + "/up/" + name, kFileSize, i);
        FileSrcData source;
        // The source is named as the sending server's user sees it, the destination as the token's
        // holder on the receiver does: "/data/up/f1" goes to "/shared/f1".
        source.src = RemotePath("/data/up/" + name);
        (*mappings)[RemotePath("/shared/" + name)] = source;
    }

    const std::string id = startSlowTransfer(pair.senderApi(), receiverOf(pair), mappings, token);
    ASSERT_FALSE(id.empty());
    // Swapping before the first file exists would test only how a transfer starts; here it has
    // already begun writing into the real folder.
    ASSERT_TRUE(waitFor([&] { return exists(root + "/shared/f1"); }, 30000));
    swapSharedFolderForLink(pair.receiverApi());
    // The swap must not break the upload either: the remaining files are expected in the folder
    // that was moved aside.
    EXPECT_EQ(waitForEnd(pair.senderApi(), id), "complete");

    EXPECT_EQ(entriesIn(outside.path()), 0u);
    EXPECT_EQ(treeChecksums(root + "/shared.old"), treeChecksums(pair.senderRoot() + "/up"));
}

TEST(HostileLinks, ASendThroughALinkReadsOnlyTheFolderTheLinkWasMadeFor)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    TempFolder outside;
    const std::string root = pair.senderRoot();
    boost::filesystem::create_directories(root + "/shared");
    // Both folders get f1 to f6 in equal sizes, so a read through the swapped link would find its
    // files and finish normally. Only the contents, seeded 1 to 6 inside and 101 to 106 outside,
    // give it away.
    for (int i = 1; i <= kFiles; ++i) {
        const std::string name = "/f" + std::to_string(i);
        writeFile(root + "/shared" + name, kFileSize, i);
        writeFile(outside.path() + name, kFileSize, 100 + i); // same names, other bytes
    }
    ASSERT_EQ(::symlink(outside.path().c_str(), (root + "/out").c_str()), 0);
    const std::string token = createLink(pair.senderApi(), "/data/shared", kListOnly | kDownload);
    SharedApi link = linkLogin(pair.sender(), token);
    auto mappings = std::make_shared<FileDestMapping>();
    FileSrcData folder;
    folder.src = RemotePath("/shared");
    (*mappings)[RemotePath("/data/got")] = folder;

    // The link login is on the sending side here; the empty token makes the transfer log in on the
    // receiver as admin.
    const std::string id = startSlowTransfer(*link, receiverOf(pair), mappings, std::string());
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(waitFor([&] { return exists(pair.receiverRoot() + "/got/f1"); }, 30000));
    swapSharedFolderForLink(pair.senderApi());
    EXPECT_EQ(waitForEnd(*link, id), "complete");

    // Compared with "shared.old", since "shared" now leads to the outside folder.
    EXPECT_EQ(treeChecksums(pair.receiverRoot() + "/got"), treeChecksums(root + "/shared.old"));
}

// What a link login may do with transfers, by its permission mask.
TEST(HostileLinks, ALinkGrantsOnlyTheTransfersItsPermissionsName)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    boost::filesystem::create_directories(pair.senderRoot() + "/shared");
    writeFile(pair.senderRoot() + "/shared/file", 1000, 1);
    const Receiver receiver = receiverOf(pair);
    struct Case {
        const char* name;
        uint64_t permissions;
        bool download;
        bool upload;
    };
    const Case cases[] = {
        {"listing only", kListOnly, false, false},
        {"upload", kListOnly | kUpload, false, true},
        {"download", kListOnly | kDownload, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own token and login, so no permission carries over from the one
        // before.
        SharedApi link = linkLogin(pair.sender(), createLink(pair.senderApi(), "/data/shared", c.permissions));
        APIResponse r;
        auto mappings = std::make_shared<FileDestMapping>();
        FileSrcData folder;
        folder.src = RemotePath("/shared");
        (*mappings)[RemotePath("/data/got")] = folder;
        const CopyLinksFlags links = 1;
        EXPECT_EQ(link->sendCreateManifest(mappings, &links, &r), c.download) << r.message;
        // A made-up id stands in after a refusal, so the later calls are still made and their own
        // permission checks are tested too.
        const std::string manifestId = r.success ? std::string(r.returnValue.child("manifestId").asString()) : "M-none";
        EXPECT_EQ(link->sendCreateDestination(receiver.address, nullptr, &receiver.port, nullptr, nullptr, nullptr,
                                              nullptr, &r),
                  c.download)
            << r.message;
        const std::string destinationId =
            r.success ? std::string(r.returnValue.child("destinationId").asString()) : "D-none";
        const std::string user = adminUser().name;
        const std::string password = adminUser().password;
        EXPECT_EQ(link->sendCreateTransfer(destinationId, manifestId, nullptr, nullptr, nullptr, nullptr, &user,
                                           nullptr, &password, nullptr, nullptr, nullptr, &r),
                  c.download)
            << r.message;
        if (!c.download) {
            // The error type shows that the mask caused the refusal, and not the made-up ids.
            EXPECT_EQ(r.errorType, "InsufficientPermissions") << r.message;
        }
        EXPECT_EQ(link->sendGetTransfers(&r), c.download) << r.message;
        // The one call here that goes with upload; a download link is refused it, just as an
        // upload link is refused the calls above.
        r = runAsync(*link, [&](uint64_t& id) { return link->getIdleReceiverPortAsync(id); });
        EXPECT_EQ(r.success, c.upload) << r.message;
    }
}

// Manifests of a folder and the listing of a link into it, while the folder trades places with a
// link leading out as fast as the kernel allows.
TEST(HostileLinks, ManifestsAndLinkEntriesNeverDescribeWhatASwapLetsIn)
{
    constexpr int kRounds = 3000;
    // The size tells where a file came from: "small" has 1 byte inside and 4096 outside.
    constexpr uint64_t kOutsideSize = 4096;
    TempFolder tree;
    const std::string data = tree.path() + "/data";
    boost::filesystem::create_directories(data + "/d");
    boost::filesystem::create_directories(tree.path() + "/outside");
    writeFile(data + "/d/small", 1, 1);
    writeFile(tree.path() + "/outside/small", kOutsideSize, 2);
    ASSERT_EQ(::symlink((tree.path() + "/outside").c_str(), (data + "/swap").c_str()), 0);
    // The relative target is resolved through whatever "d" is at that moment, so "l" leads to the
    // outside file whenever the link holds that name.
    ASSERT_EQ(::symlink("d/small", (data + "/l").c_str()), 0);
    test_support::StandInOptions options;
    options.extraArguments = {"--root", "data=" + data};
    test_support::StandInServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    SharedApi api = server.connect();
    APIResponse r;
    ASSERT_TRUE(api->login(plainUser().name, plainUser().password, &r)) << r.message;

    std::atomic<bool> swapping {true};
    std::thread swapper([&] {
        const std::string d = data + "/d";
        const std::string swap = data + "/swap";
        // RENAME_EXCHANGE swaps both names in one atomic step, so neither is missing in between. A
        // plain rename would leave gaps in which calls fail for lack of a folder.
        while (swapping)
            ::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
    });
    auto mappings = std::make_shared<FileDestMapping>();
    FileSrcData folder;
    folder.src = RemotePath("/data/d");
    (*mappings)[RemotePath("/data/copy")] = folder;
    const CopyLinksFlags links = 1;
    int manifests = 0;
    int leakedManifests = 0;
    int linkRows = 0;
    int leakedRows = 0;
    for (int i = 0; i < kRounds; ++i) {
        // A refusal is acceptable while "d" is the link, so failures are not counted as errors.
        if (api->sendCreateManifest(mappings, &links, &r)) {
            ++manifests;
            uint64_t totalSize = 0;
            r.returnValue.get("totalSize", totalSize);
            leakedManifests += totalSize == kOutsideSize ? 1 : 0;
            // Deleted at once, so that up to 3000 manifests do not pile up in the server.
            api->sendDeleteManifest(std::string(r.returnValue.child("manifestId").asString()));
        }
        const std::string resultAs = "binary";
        r = runAsync(*api, [&](uint64_t& id) { return api->lsAsync("/data/", false, id, nullptr, &resultAs); });
        std::vector<FileEntry> entries;
        if (r.success)
            parseListing(r.returnValue.child("ls"), entries);
        for (const FileEntry& entry : entries) {
            if (entry.path.filename() != "l")
                continue;
            // A row for "l" with any other size counts as neither: the server may decline to
            // describe the target.
            linkRows += entry.size == 1 ? 1 : 0;
            leakedRows += entry.size == kOutsideSize ? 1 : 0;
        }
    }
    // The thread must be joined before the test returns: destroying a joinable std::thread ends
    // the process. For the same reason the loop above has no ASSERT.
    swapping = false;
    swapper.join();

    // Zero leaks would also result if every call failed; the two counts checked at the end rule
    // that out.
    EXPECT_EQ(leakedManifests, 0);
    EXPECT_EQ(leakedRows, 0);
    // The race was real: both kinds of answer came through, many of them.
    RecordProperty("manifests", std::to_string(manifests));
    RecordProperty("linkRows", std::to_string(linkRows));
    EXPECT_GT(manifests, 0);
    EXPECT_GT(linkRows, 0);
}

} // namespace
