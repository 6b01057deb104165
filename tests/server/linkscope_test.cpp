// What a link's holder reaches on its owner's server: the transfers started through that link and
// nothing else of the owner's, against running stand-in instances.
#include "transfertestpair.h"

#include "support/standinserver.h"
#include "support/waitfor.h"

#include "apiclient/ServerInfo.h"
#include "arch/JsonNode.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <functional>
#include <string>
#include <vector>

using namespace zx::velmorant;
using namespace transfer_test;
using test_support::adminUser;
using test_support::plainUser;

namespace {

// Permission masks for createLink, combined with a bitwise or.
constexpr uint64_t kListOnly = 0x20000006;
// The cast comes before the shift because bit 62 does not fit in an int.
constexpr uint64_t kUpload = uint64_t(1) << 62;
constexpr uint64_t kDownload = 0x1801FFE0;
// 32 kB/s: the owner's 2 MB transfers outlast the test, a link's 256 kB take about 8 s.
constexpr double kSlowRate = 256;
constexpr uint64_t kOwnerFileSize = 2 << 20;
constexpr uint64_t kLinkFileSize = 64 * 1024;
// Several files let a test see the first one arrive while the last is still to come: at kSlowRate
// each 64 KiB file takes about 2 s.
constexpr int kLinkFiles = 4;

// What a sending server needs to reach another one, gathered by peerOf and handed to
// sendCreateDestination.
struct Peer {
    std::string address;
    uint16_t port = 0;
    std::string publicKey;
};

// Port and key come from the server's own answer, but the address is the caller's, passed through
// unchanged.
Peer peerOf(API& api, const std::string& address)
{
    APIResponse response;
    EXPECT_TRUE(api.getServerInfo(&response));
    ServerInfo info;
    readServerInfo(response.returnValue, info);
    return {address, static_cast<uint16_t>(info.receiverPort), info.publicKey};
}

std::string text(const APIResponse& r, const char* key)
{
    std::string value;
    r.returnValue.get(key, value);
    return value;
}

// The destination carries the slow rate, so transfers to it stay running while a test works on
// them. Like the other helpers that return a value, it reports failure with EXPECT, because ASSERT
// works only in functions returning void; the test goes on after a failure.
std::string makeDestination(API& api, const Peer& to)
{
    APIResponse r;
    const SendRate rate(kSlowRate);
    const bool authenticate = true;
    EXPECT_TRUE(api.sendCreateDestination(to.address, &rate, &to.port, &authenticate, &to.publicKey, nullptr, nullptr,
                                          &r))
        << r.message;
    return text(r, "destinationId");
}

// Each pair names the destination first and the source second, the same direction as the mapping,
// which is keyed by destination.
std::string makeManifest(API& api, const std::vector<std::pair<std::string, std::string>>& destinationToSource)
{
    auto mappings = std::make_shared<FileDestMapping>();
    for (const auto& [destination, source] : destinationToSource) {
        FileSrcData data;
        data.src = RemotePath(source);
        (*mappings)[RemotePath(destination)] = data;
    }
    APIResponse r;
    const CopyLinksFlags links = 1;
    EXPECT_TRUE(api.sendCreateManifest(mappings, &links, &r)) << r.message;
    return text(r, "manifestId");
}

// A transfer logged in on the receiving side as the admin, or with token when one is given.
std::string makeTransfer(API& api, const std::string& destinationId, const std::string& manifestId,
                         const std::string& token = std::string())
{
    APIResponse r;
    // With a token, user name and password are sent as empty strings, so the token alone has to
    // carry the login. Without one, the token pointer is null and the admin's credentials are
    // used.
    const std::string user = token.empty() ? adminUser().name : std::string();
    const std::string password = token.empty() ? adminUser().password : std::string();
    EXPECT_TRUE(api.sendCreateTransfer(destinationId, manifestId, nullptr, nullptr, nullptr, nullptr, &user,
                                       token.empty() ? nullptr : &token, &password, nullptr, nullptr, nullptr, &r))
        << r.message;
    return text(r, "transferId");
}

// A transfer of manifestId to a new destination of the caller's, when the caller may start it.
bool tryTransfer(API& api, const Peer& to, const std::string& manifestId)
{
    // Refusal is an expected outcome here, so nothing is reported as a test failure and the caller
    // judges the result. The receiving side gets the admin's credentials, so that a refusal is not
    // down to a bad login there.
    APIResponse r;
    const bool authenticate = true;
    if (!api.sendCreateDestination(to.address, nullptr, &to.port, &authenticate, &to.publicKey, nullptr, nullptr, &r))
        return false;
    const std::string destinationId = text(r, "destinationId");
    const std::string user = adminUser().name;
    const std::string password = adminUser().password;
    return api.sendCreateTransfer(destinationId, manifestId, nullptr, nullptr, nullptr, nullptr, &user, nullptr,
                                  &password, nullptr, nullptr, nullptr, &r);
}

// Opens a new connection for the link, separate from the owner's session, so that calls made on it
// carry the link's rights and not the owner's.
SharedApi linkLogin(const test_support::StandInServer& server, const std::string& token)
{
    SharedApi api = server.connect();
    APIResponse r;
    EXPECT_TRUE(api->loginWithToken(token, nullptr, nullptr, &r)) << r.message;
    return api;
}

// start issues the request and fills in its id; the result is then fetched by that id. If start
// itself is refused, the response comes back untouched, so callers can test success once for both
// a refused request and a failed one.
APIResponse runAsync(API& api, const std::function<bool(uint64_t&)>& start)
{
    APIResponse response;
    uint64_t id = 0;
    if (start(id))
        api.getRequestResult(id, &response);
    return response;
}

// Whether any string below node equals id.
bool mentions(const qv::JsonNode& node, const std::string& id)
{
    switch (node.kind()) {
    case qv::JsonNode::Mapping:
        // Only the values are searched: an id that appears as a mapping key does not count.
        for (const auto& [key, child] : node.mapping()) {
            if (mentions(*child, id))
                return true;
        }
        return false;
    case qv::JsonNode::Sequence:
        for (const qv::JsonNode* child : node.sequence()) {
            if (mentions(*child, id))
                return true;
        }
        return false;
    case qv::JsonNode::Scalar:
        // The whole string has to equal the id. An id embedded in a longer text, such as a
        // message, is not found.
        return node.scalarTag() == qv::JsonNode::String && node.asString() == id;
    default:
        return false;
    }
}

APIResponse incoming(API& api)
{
    const bool withInfo = true;
    return runAsync(api, [&](uint64_t& id) { return api.recvGetTransfersAsync(&withInfo, id); });
}

// The call's own result is dropped, so a caller who was refused is judged by the content of the
// response just like one who was answered.
APIResponse eventLog(API& api)
{
    APIResponse r;
    api.getEventLog(nullptr, nullptr, &r);
    return r;
}

std::string status(API& api, const std::string& transferId)
{
    APIResponse r;
    api.sendGetTransfer(transferId, nullptr, &r);
    return text(r, "status");
}

// Returns the last status seen even when the wait runs out, so a failed comparison shows where the
// transfer was stuck, not just that it was late.
std::string waitForEnd(API& api, const std::string& transferId)
{
    std::string last;
    waitFor([&] {
        last = status(api, transferId);
        return last == "complete" || last == "error";
    }, 60000);
    return last;
}

// The owner's server (the pair's sender, S) with everything of the owner's a link could reach: an
// outgoing transfer to the peer P with its destination and manifest, an incoming one from P, and a
// sync-folder registration.
class LinkScope : public ::testing::Test {
protected:
    // Builds the owner's work in order of dependency: files first, then destination and manifest,
    // then the transfers that use them. An ASSERT that fails here keeps the test body from running
    // on half a setup.
    void SetUp() override
    {
        ASSERT_TRUE(mPair.ready());
        boost::filesystem::create_directories(mPair.senderRoot() + "/shared");
        boost::filesystem::create_directories(mPair.receiverRoot() + "/up");
        // Every file gets a seed of its own (1, 2, 11 to 14, 21 to 24), so that one file delivered
        // in place of another shows up in the checksums.
        writeFile(mPair.senderRoot() + "/big", kOwnerFileSize, 1);
        writeFile(mPair.receiverRoot() + "/big", kOwnerFileSize, 2);
        for (int i = 1; i <= kLinkFiles; ++i) {
            const std::string name = "/f" + std::to_string(i);
            writeFile(mPair.senderRoot() + "/shared" + name, kLinkFileSize, 10 + i);
            writeFile(mPair.receiverRoot() + "/up" + name, kLinkFileSize, 20 + i);
        }
        // Taken before any transfer starts, as the reference for the folders that links download
        // later.
        mSharedChecksums = treeChecksums(mPair.senderRoot() + "/shared");
        mOwnerApi = &mPair.senderApi();
        mOwnerServer = peerOf(*mOwnerApi, mPair.sender().address());
        mPeer = peerOf(mPair.receiverApi(), mPair.receiver().address());

        // The ids are kept in members because the tests aim their calls at each of these objects
        // separately.
        mOwnerDestination = makeDestination(*mOwnerApi, mPeer);
        mOwnerManifest = makeManifest(*mOwnerApi, {{"/data/owner-out/big", "/data/big"}});
        mOwnerOutgoing = makeTransfer(*mOwnerApi, mOwnerDestination, mOwnerManifest);
        API& peer = mPair.receiverApi();
        // Started on the peer with the owner's server as its destination, which makes it an
        // incoming transfer from the owner's point of view.
        mOwnerIncoming = makeTransfer(peer, makeDestination(peer, mOwnerServer),
                                      makeManifest(peer, {{"/data/owner-in/big", "/data/big"}}));
        // The transfer begins on the other server and shows up here with a delay. Without this
        // wait, a later check that a link does not see it could pass merely because it had not
        // arrived yet.
        ASSERT_TRUE(waitFor([&] { return mentions(incoming(*mOwnerApi).returnValue, mOwnerIncoming); }, 30000));

        APIResponse r;
        ASSERT_TRUE(mOwnerApi->getServerInfo(&r));
        r.returnValue.child("user").get("userId", mOwnerUserId);
        // The tests repeat exactly these folder and peer values, so that a refused call is refused
        // for who makes it and not because it names no registration.
        ASSERT_TRUE(mOwnerApi->registerSyncFolder(mOwnerUserId, adminUser().name, "/data/shared", "peer-uid",
                                                  "peer-user-id", "peer-user", "/data/watched", "owner's", 0, nullptr,
                                                  nullptr, &r))
            << r.message;
    }

    // A download link over a manifest of the shared folder; its holder's transfer of it to P.
    std::string startThroughDownloadLink(SharedApi& link, std::string* token = nullptr)
    {
        // The owner makes this manifest, so the sources are named as the owner sees them, under
        // /data/shared.
        std::vector<std::pair<std::string, std::string>> files;
        for (int i = 1; i <= kLinkFiles; ++i)
            files.push_back({"/data/got-a/f" + std::to_string(i), "/data/shared/f" + std::to_string(i)});
        APIResponse r;
        EXPECT_TRUE(mOwnerApi->sendCreateSharedToken(makeManifest(*mOwnerApi, files), nullptr, nullptr, nullptr,
                                                     nullptr, &r))
            << r.message;
        if (token)
            *token = text(r, "token");
        // The token has to be taken out of r here, before r is reused for the list of manifests.
        link = linkLogin(mPair.sender(), text(r, "token"));
        const uint32_t one = 1;
        EXPECT_TRUE(link->sendGetManifests(&one, &r)) << r.message;
        std::string linked;
        // Only a list of exactly one manifest yields an id. If the link saw the owner's other
        // manifest as well, linked would stay empty instead of being picked from several.
        if (r.returnValue.kind() == qv::JsonNode::Sequence && r.returnValue.size() == 1)
            r.returnValue.childAt(0).get("manifestId", linked);
        return makeTransfer(*link, makeDestination(*link, mPeer), linked);
    }

    // A folder link with the download permissions; its holder's own manifest and transfer to P.
    std::string startThroughFolderDownloadLink(SharedApi& link)
    {
        link = linkLogin(mPair.sender(), createLink("/data/shared", kListOnly | kDownload));
        std::vector<std::pair<std::string, std::string>> files;
        // The holder makes this manifest, and through the link the folder appears as the root
        // /shared, without the /data in front.
        for (int i = 1; i <= kLinkFiles; ++i)
            files.push_back({"/data/got-b/f" + std::to_string(i), "/shared/f" + std::to_string(i)});
        return makeTransfer(*link, makeDestination(*link, mPeer), makeManifest(*link, files));
    }

    // An upload link into the drop folder; its holder sends from P through it.
    std::string startThroughUploadLink(SharedApi& link, std::string* token, const uint32_t* seconds = nullptr)
    {
        boost::filesystem::create_directories(mPair.senderRoot() + "/drop");
        *token = createLink("/data/drop", kListOnly | kUpload, seconds);
        // This session only watches and steers. The transfer itself is started on the peer, which
        // presents the token when it logs in to the owner's server.
        link = linkLogin(mPair.sender(), *token);
        std::vector<std::pair<std::string, std::string>> files;
        // Destinations are named as the link sees its folder, /drop, while the sources are
        // ordinary paths on the peer.
        for (int i = 1; i <= kLinkFiles; ++i)
            files.push_back({"/drop/in" + std::to_string(i), "/data/up/f" + std::to_string(i)});
        API& peer = mPair.receiverApi();
        return makeTransfer(peer, makeDestination(peer, mOwnerServer), makeManifest(peer, files), *token);
    }

    // With seconds left null the call passes no lifetime for the link; the expiry test passes a
    // number of seconds instead.
    std::string createLink(const std::string& path, uint64_t permissions, const uint32_t* seconds = nullptr)
    {
        APIResponse r;
        EXPECT_TRUE(mOwnerApi->createAPIToken(&path, nullptr, seconds, nullptr, &permissions, &r)) << r.message;
        return text(r, "token");
    }

    TransferPair mPair;
    // Borrowed from mPair, so it is valid only as long as the pair lives.
    API* mOwnerApi = nullptr;
    Peer mOwnerServer;
    Peer mPeer;
    std::string mOwnerDestination;
    std::string mOwnerManifest;
    std::string mOwnerOutgoing;
    std::string mOwnerIncoming;
    std::string mOwnerUserId;
    std::string mSharedChecksums;
};

// Starts one transfer through each of three kinds of link, then lets every link try each command
// on the owner's objects and steer its own transfer. Only at the end does it check through the
// owner that nothing changed and that the three transfers arrived.
TEST_F(LinkScope, ALinkReachesNoneOfItsOwnersOtherWorkWhileItsOwnTransferRuns)
{
    struct Link {
        const char* name;
        bool upload;
        SharedApi api;
        std::string ownTransfer;
    };
    // Each entry keeps its session open for the whole test, since it is needed again at the end to
    // follow the link's own transfer.
    std::vector<Link> links(3);
    std::string uploadToken;
    links[0] = {"download link", false, nullptr, ""};
    links[0].ownTransfer = startThroughDownloadLink(links[0].api);
    links[1] = {"folder link with download permissions", false, nullptr, ""};
    links[1].ownTransfer = startThroughFolderDownloadLink(links[1].api);
    links[2] = {"upload link", true, nullptr, ""};
    links[2].ownTransfer = startThroughUploadLink(links[2].api, &uploadToken);
    for (const Link& link : links)
        ASSERT_FALSE(link.ownTransfer.empty()) << link.name;

    const std::string out = mOwnerOutgoing;
    const std::string in = mOwnerIncoming;
    const std::string destination = mOwnerDestination;
    const std::string manifest = mOwnerManifest;
    const std::string user = mOwnerUserId;
    // The number picks the call: 0 validates, 1 updates, 2 registers and 3 unregisters. Each names
    // the owner's existing registration exactly, and the result is whether the call was let
    // through.
    const auto sync = [&](API& a, int what) {
        APIResponse r;
        const std::string description = "taken over";
        const bool no = false;
        switch (what) {
        case 0:
            return a.validateSyncFolder(user, "/data/shared", "peer-uid", "peer-user-id", "/data/watched", nullptr,
                                        nullptr, &no, &r);
        case 1:
            return a.updateSyncFolder(user, "/data/shared", "peer-uid", "peer-user-id", "/data/watched", nullptr,
                                      nullptr, nullptr, &description, nullptr, &r);
        case 2:
            return a.registerSyncFolder(user, adminUser().name, "/data/shared", "peer-uid", "peer-user-id",
                                        "peer-user", "/data/watched", description, 0, nullptr, nullptr, &r);
        default:
            return a.unregisterSyncFolder(user, "/data/shared", "peer-uid", "peer-user-id", "/data/watched", nullptr,
                                          &r);
        }
    };
    // Every command on something of the owner's: the asynchronous ones, then the others with the
    // destructive ones last.
    const std::vector<std::pair<const char*, std::function<bool(API&, uint64_t&)>>> asyncAttacks = {
        {"send.schedulePingAsync", [&](API& a, uint64_t& id) { return a.sendSchedulePingAsync(destination, 1, id); }},
        {"send.suspendTransferAsync", [&](API& a, uint64_t& id) { return a.sendSuspendTransferAsync(out, id); }},
        {"send.resumeTransferAsync", [&](API& a, uint64_t& id) { return a.sendResumeTransferAsync(out, id); }},
        {"send.setTransferSendRateMaxAsync",
         [&](API& a, uint64_t& id) { return a.sendSetTransferSendRateMaxAsync(out, SendRate(8), id); }},
        {"send.setTransferUrgencyAsync",
         [&](API& a, uint64_t& id) { return a.sendSetTransferUrgencyAsync(out, "idle", id); }},
        {"recv.suspendTransferAsync", [&](API& a, uint64_t& id) { return a.recvSuspendTransferAsync(in, id); }},
        {"recv.resumeTransferAsync", [&](API& a, uint64_t& id) { return a.recvResumeTransferAsync(in, id); }},
    };
    // Here the bool is the final answer of the call. In the list above it only says whether the
    // request was taken, and the verdict has to be fetched through runAsync.
    const std::vector<std::pair<const char*, std::function<bool(API&)>>> attacks = {
        {"send.getTransfer", [&](API& a) { return a.sendGetTransfer(out, nullptr); }},
        {"send.getDestination", [&](API& a) { return a.sendGetDestination(destination); }},
        {"send.getManifest", [&](API& a) { return a.sendGetManifest(manifest); }},
        {"send.getManifestFiles", [&](API& a) { return a.sendGetManifestFiles(manifest, nullptr); }},
        {"send.createTransfer of the owner's manifest", [&](API& a) { return tryTransfer(a, mPeer, manifest); }},
        {"send.updateTransferDefaults",
         [&](API& a) {
             const std::string tcp = "tcp";
             return a.sendUpdateTransferDefaults(destination, &tcp);
         }},
        {"validateSyncFolder", [&](API& a) { return sync(a, 0); }},
        {"updateSyncFolder", [&](API& a) { return sync(a, 1); }},
        {"registerSyncFolder over the owner's", [&](API& a) { return sync(a, 2); }},
        {"superuser", [&](API& a) { return a.superuser(); }},
        {"wrangler", [&](API& a) { return a.wrangler(); }},
        {"unregisterSyncFolder", [&](API& a) { return sync(a, 3); }},
        {"send.failTransfer", [&](API& a) { return a.sendFailTransfer(out, nullptr); }},
        {"send.deleteTransfer", [&](API& a) { return a.sendDeleteTransfer(out); }},
        {"recv.deleteTransfer", [&](API& a) { return a.recvDeleteTransfer(in); }},
        {"send.deleteDestination", [&](API& a) { return a.sendDeleteDestination(destination); }},
        {"send.deleteManifest", [&](API& a) { return a.sendDeleteManifest(manifest); }},
    };
    for (Link& link : links) {
        SCOPED_TRACE(link.name);
        API& api = *link.api;
        // The lists show the link's own transfer and nothing of the owner's.
        APIResponse r;
        // A refused list is as good as one without the owner's things, so the content is checked
        // only when the call succeeds.
        if (api.sendGetTransfers(&r)) {
            EXPECT_FALSE(mentions(r.returnValue, out));
            // An upload link's transfer is sent by the peer, so it must not appear among this
            // server's outgoing ones; the download links must find theirs.
            EXPECT_EQ(mentions(r.returnValue, link.ownTransfer), !link.upload);
        }
        if (api.sendGetDestinations(&r)) {
            EXPECT_FALSE(mentions(r.returnValue, destination));
        }
        if (api.sendGetManifests(nullptr, &r)) {
            EXPECT_FALSE(mentions(r.returnValue, manifest));
        }
        r = eventLog(api);
        EXPECT_FALSE(mentions(r.returnValue, out));
        r = incoming(api);
        EXPECT_FALSE(mentions(r.returnValue, in));
        if (link.upload) {
            // The upload is listed as incoming instead. It is polled because the peer starts it
            // and it may take a moment to show up.
            EXPECT_TRUE(waitFor([&] { return mentions(incoming(api).returnValue, link.ownTransfer); }, 10000));
        }

        for (const auto& [name, start] : asyncAttacks) {
            // The outer lambda binds the link's session, since runAsync expects a function that
            // takes only the id.
            EXPECT_FALSE(runAsync(api, [&](uint64_t& id) { return start(api, id); }).success) << name;
        }
        for (const auto& [name, attack] : attacks) {
            EXPECT_FALSE(attack(api)) << name;
        }

        // The link steers its own transfer.
        const std::string own = link.ownTransfer;
        if (link.upload) {
            // An upload is received on this server, so the link steers it with the recv calls.
            // Each suspend is followed by a resume, without which the transfer could not reach
            // "complete" at the end of the test.
            EXPECT_TRUE(runAsync(api, [&](uint64_t& id) { return api.recvSuspendTransferAsync(own, id); }).success);
            EXPECT_TRUE(runAsync(api, [&](uint64_t& id) { return api.recvResumeTransferAsync(own, id); }).success);
        } else {
            EXPECT_TRUE(runAsync(api, [&](uint64_t& id) { return api.sendSuspendTransferAsync(own, id); }).success);
            EXPECT_TRUE(runAsync(api, [&](uint64_t& id) { return api.sendResumeTransferAsync(own, id); }).success);
            EXPECT_TRUE(waitFor([&] { return mentions(eventLog(api).returnValue, own); }, 10000));
        }
    }

    // The owner's work is untouched, and every link's own transfer arrives whole.
    APIResponse r;
    // Each check answers an attempt above: the transfer still exists after the delete, is not in
    // error after the fail, not suspended after the suspend, and not at the urgency "idle" that
    // was tried.
    ASSERT_TRUE(mOwnerApi->sendGetTransfer(out, nullptr, &r)) << r.message;
    EXPECT_NE(text(r, "status"), "error");
    EXPECT_NE(text(r, "status"), "suspended");
    EXPECT_EQ(text(r, "urgency"), "medium");
    EXPECT_TRUE(mOwnerApi->sendGetDestination(destination, &r)) << r.message;
    EXPECT_TRUE(mentions(incoming(*mOwnerApi).returnValue, in));
    const bool no = false;
    // Succeeds only if the owner's registration outlived the links' attempts to unregister it.
    EXPECT_TRUE(mOwnerApi->validateSyncFolder(user, "/data/shared", "peer-uid", "peer-user-id", "/data/watched",
                                              nullptr, nullptr, &no, &r))
        << r.message;
    // A download link follows its transfer through its own session. The upload is followed on the
    // peer, because that is the server sending it.
    EXPECT_EQ(waitForEnd(*links[0].api, links[0].ownTransfer), "complete");
    EXPECT_EQ(waitForEnd(*links[1].api, links[1].ownTransfer), "complete");
    EXPECT_EQ(waitForEnd(mPair.receiverApi(), links[2].ownTransfer), "complete");
    // Downloads keep the names f1 to f4, so the checksums of the whole folders can be compared
    // directly.
    EXPECT_EQ(treeChecksums(mPair.receiverRoot() + "/got-a"), mSharedChecksums);
    EXPECT_EQ(treeChecksums(mPair.receiverRoot() + "/got-b"), mSharedChecksums);
    // Uploads get other names, in1 to in4, and only the arrival of the last one is looked for
    // here.
    EXPECT_TRUE(boost::filesystem::exists(mPair.senderRoot() + "/drop/in" + std::to_string(kLinkFiles)));
}

// A link that is deleted or expires takes the transfers started through it along.
TEST_F(LinkScope, AnEndedLinkStopsTheTransfersStartedThroughIt)
{
    // Shorter than the 8 s or so that the four files need at kSlowRate, so the link runs out in
    // the middle of its transfer.
    const uint32_t fourSeconds = 4;
    struct Case {
        const char* name;
        bool upload;
        bool expires;
    };
    const Case cases[] = {
        {"upload link deleted", true, false},
        {"upload link expired", true, true},
        {"download link deleted", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedApi link;
        std::string token;
        std::string id;
        // A path prefix that takes the file's number: "in" followed by 1 is the first upload, and
        // followed by 4 the last.
        std::string arrived;
        if (c.upload) {
            // Each round uploads the same names; the last one tells whether the transfer ran to its end.
            boost::filesystem::remove_all(mPair.senderRoot() + "/drop");
            // Also creates the drop folder again, which the line above has just removed.
            id = startThroughUploadLink(link, &token, c.expires ? &fourSeconds : nullptr);
            arrived = mPair.senderRoot() + "/drop/in";
        } else {
            boost::filesystem::remove_all(mPair.receiverRoot() + "/got-a");
            id = startThroughDownloadLink(link, &token);
            arrived = mPair.receiverRoot() + "/got-a/f";
        }
        ASSERT_FALSE(id.empty());
        if (!c.expires) {
            // The first file proves that the transfer is really running, with roughly 6 s of it
            // left at that moment. An expiring link is not waited for, as its four seconds are
            // already passing.
            ASSERT_TRUE(waitFor([&] { return boost::filesystem::exists(arrived + "1"); }, 30000));
        }
        APIResponse r;
        // The two kinds of link are removed by different calls: an upload link is an API token, a
        // download link a shared token. The expiring link gets neither and has to end by itself.
        if (c.upload && !c.expires) {
            ASSERT_TRUE(mOwnerApi->deleteAPIToken(token, &r)) << r.message;
        }
        if (!c.upload) {
            ASSERT_TRUE(mOwnerApi->sendDeleteSharedToken(token, &r)) << r.message;
        }

        // The sender learns of the end; the owner's server reports it too.
        API& sender = c.upload ? mPair.receiverApi() : *mOwnerApi;
        // This comes before the check for the last file, because a missing file means something
        // only once the transfer has ended; earlier it might just not have arrived yet.
        EXPECT_EQ(waitForEnd(sender, id), "error");
        EXPECT_FALSE(boost::filesystem::exists(arrived + std::to_string(kLinkFiles)));
    }
}

// Another user of the owner's server, with no link at all, neither sends the owner's manifest nor
// learns which folders the owner registered.
TEST_F(LinkScope, AnotherUserNeitherSendsNorLearnsOfTheOwnersWork)
{
    SharedApi other = mPair.sender().connect();
    APIResponse r;
    ASSERT_TRUE(other->login(plainUser().name, plainUser().password, &r)) << r.message;
    // The admin's credentials go to the peer only. On the owner's server the caller remains the
    // plain user, whose right to the manifest is what is tested.
    EXPECT_FALSE(tryTransfer(*other, mPeer, mOwnerManifest));
    const bool no = false;
    EXPECT_FALSE(other->validateSyncFolder(mOwnerUserId, "/data/shared", "peer-uid", "peer-user-id", "/data/watched",
                                           nullptr, nullptr, &no, &r));
    // The same answer as for a folder nobody registered.
    EXPECT_EQ(r.message, "No such sync folder registration.");
    // The same arguments succeed for the owner, so the refusal above was about the caller and not
    // about a registration that is missing.
    EXPECT_TRUE(mOwnerApi->validateSyncFolder(mOwnerUserId, "/data/shared", "peer-uid", "peer-user-id",
                                              "/data/watched", nullptr, nullptr, &no, &r))
        << r.message;
}

// A link made for watch folders registers folders through itself, and keeps to those: the owner's
// registrations and another link's stay out of its reach.
TEST_F(LinkScope, AWatchFolderLinkKeepsToTheRegistrationsMadeThroughIt)
{
    constexpr uint64_t kWatchFolders = 0x3C00001E0;
    // Both links have the same folder and the same permissions, so only the link itself can be
    // what separates one's registrations from the other's.
    SharedApi first = linkLogin(mPair.sender(), createLink("/data/shared", kListOnly | kWatchFolders));
    SharedApi second = linkLogin(mPair.sender(), createLink("/data/shared", kListOnly | kWatchFolders));
    const std::string user = mOwnerUserId;
    // The numbers differ from the earlier test: 0 registers, 1 validates, 2 updates and 3
    // unregisters. The path is a parameter because the link and the owner name the shared folder
    // differently.
    const auto registration = [&](API& a, int what, const std::string& path) {
        APIResponse r;
        const std::string description = "changed";
        const bool no = false;
        switch (what) {
        case 0:
            return a.registerSyncFolder(user, adminUser().name, path, "peer-uid", "peer-user-id", "peer-user",
                                        "/data/watched", "through a link", 0, nullptr, nullptr, &r);
        case 1:
            return a.validateSyncFolder(user, path, "peer-uid", "peer-user-id", "/data/watched", nullptr, nullptr,
                                        &no, &r);
        case 2:
            return a.updateSyncFolder(user, path, "peer-uid", "peer-user-id", "/data/watched", nullptr, nullptr,
                                      nullptr, &description, nullptr, &r);
        default:
            return a.unregisterSyncFolder(user, path, "peer-uid", "peer-user-id", "/data/watched", nullptr, &r);
        }
    };
    // The link sees the shared folder as its one root "/shared".
    ASSERT_TRUE(registration(*first, 0, "/shared"));
    // Runs after the first link has registered its folder, so both registrations exist and each
    // refusal concerns something that is really there. Unregistering is among the attempts, and
    // the calls further down show that neither registration was lost to it.
    for (int what = 1; what <= 3; ++what) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(registration(*first, what, "/data/shared")); // the owner's
        EXPECT_FALSE(registration(*second, what, "/shared"));     // the first link's
    }
    // Registering the same folder again through the second link must not take over the first
    // link's registration.
    EXPECT_FALSE(registration(*second, 0, "/shared"));
    EXPECT_TRUE(registration(*first, 1, "/shared"));
    EXPECT_TRUE(registration(*first, 2, "/shared"));
    // The owner sees the registration made through the link as theirs.
    EXPECT_TRUE(registration(*mOwnerApi, 1, "/shared"));
    // Unregistering comes last for this registration, since the validations and the update before
    // it need it in place.
    EXPECT_TRUE(registration(*first, 3, "/shared"));
    // The owner's own registration is a separate one, although it concerns the same folder, and it
    // must outlast the removal of the link's.
    EXPECT_TRUE(registration(*mOwnerApi, 1, "/data/shared"));
}

} // namespace
