// Download links (shared tokens), upload links (API tokens) and logins with them.
#include "fstestsupport.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

using namespace fs_test;
using test_support::adminUser;
using test_support::plainUser;
using test_support::StandInServer;

namespace {

// Three groups of letters, 6 to 9, 4 to 6 and 6 to 9 long, joined by a dot or a hyphen, in either
// case. A group of 10 letters or a digit anywhere fails the match.
const std::regex kTokenPattern("^[A-Z]{6,9}[\\.\\-][A-Z]{4,6}[\\.\\-][A-Z]{6,9}$", std::regex::icase);

// Every test gets its own tree, its own server and one open connection of the owner, so links made
// in one test do not show up in the lists of another. The helpers below return values, and gtest's
// ASSERT macros need a void function, so they check with EXPECT and carry on after a failure.
class TokenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // data/shared ends up with two entries, the file and the folder inner, which the listing
        // of an upload link counts later. private.txt lies beside the shared folder and not in it.
        mTree.folder("data/shared/inner");
        mTree.file("data/shared/file.txt", "shared");
        mTree.file("data/private.txt", "private");
        // Everything logged, so that the tests can look for tokens and passphrases in the log.
        mServer = startServing(mTree.path("data"), {.logLevel = 6});
        mOwner = logIn(*mServer, plainUser());
    }

    // A manifest of the owner's over one shared file.
    std::string createManifest(API& api)
    {
        APIResponse r;
        EXPECT_TRUE(api.sendCreateManifestFromPaths({{"/data/shared/file.txt", "file.txt"}}, &r)) << r.message;
        return std::string(r.returnValue.child("manifestId").asString());
    }

    std::string createDownloadLink(const std::string* password = nullptr)
    {
        // The manifest is made once and kept, so the download links of a test share it.
        // mManifestId is therefore empty until the first call of this method, and tests that read
        // it must have made a link before.
        if (mManifestId.empty())
            mManifestId = createManifest(*mOwner);
        APIResponse r;
        // Seconds: the link ends an hour after its creation unless a test sets another limit.
        const uint32_t limit = 3600;
        EXPECT_TRUE(mOwner->sendCreateSharedToken(mManifestId, password, nullptr, &limit, nullptr, &r)) << r.message;
        return std::string(r.returnValue.child("token").asString());
    }

    std::string createUploadLink(const std::string& path, uint64_t permissions, const std::string* password = nullptr)
    {
        APIResponse r;
        const std::string description = "for Ann";
        // The third argument, the time limit, is null, so these links do not expire. A test that
        // needs an expiring one calls createAPIToken itself.
        EXPECT_TRUE(mOwner->createAPIToken(&path, password, nullptr, &description, &permissions, &r)) << r.message;
        return std::string(r.returnValue.child("token").asString());
    }

    // A new connection logged in with the token; the login's answer in *response.
    SharedApi linkLogin(const std::string& token, const std::string* password, APIResponse* response)
    {
        SharedApi api = mServer->connect();
        // The result of the login is not checked here, because several tests expect a refusal.
        // Callers read success, errorType and message from the response before they use the
        // connection.
        api->loginWithToken(token, password, nullptr, response);
        return api;
    }

    // Members are destroyed in reverse order: the owner's connection goes first, then the server,
    // and last the folder tree it serves. Moving mTree below mServer would remove the tree under a
    // running server.
    TempTree mTree;
    std::unique_ptr<StandInServer> mServer;
    SharedApi mOwner;
    std::string mManifestId;
};

TEST_F(TokenTest, TokensFollowTheLinkPatternAndAreNeverLogged)
{
    // A set drops duplicates, so five rounds of two links give 10 entries only if no token
    // repeats, though the links of a kind all cover the same manifest or folder.
    std::set<std::string> tokens;
    for (int i = 0; i < 5; ++i) {
        tokens.insert(createDownloadLink());
        tokens.insert(createUploadLink("/data/shared/", 0x20000006));
    }
    EXPECT_EQ(tokens.size(), 10u);
    for (const std::string& token : tokens) {
        EXPECT_TRUE(std::regex_match(token, kTokenPattern)) << token;
        EXPECT_EQ(mServer->logText().find(token), std::string::npos);
    }
    struct stat info {};
    ASSERT_EQ(::stat((mServer->stateDir() + "/durable/tokens.json").c_str(), &info), 0);
    // The mask drops the file type bits. 0600 means that the user running the server may read and
    // write the file, and group and others have no access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TokenTest, AnUnknownTokenIsSharedTokenNotFound)
{
    // Groups of 9, 6 and 9 letters fit kTokenPattern, so the token is refused for being unknown
    // and not for its shape.
    const std::string unknown = "ABCDEFGHI-JKLMNO-PQRSTUVWX";
    APIResponse r;
    EXPECT_FALSE(mOwner->sendDeleteSharedToken(unknown));
    EXPECT_FALSE(mOwner->deleteAPIToken(unknown));
    const uint32_t limit = 60;
    EXPECT_FALSE(mOwner->sendUpdateSharedToken(unknown, &limit, nullptr, &r));
    EXPECT_EQ(r.errorType, "SharedTokenNotFound");
    EXPECT_FALSE(mOwner->updateAPIToken(unknown, &limit, nullptr, &r));
    EXPECT_EQ(r.errorType, "SharedTokenNotFound");
    EXPECT_FALSE(mOwner->sendMintWebLink(unknown, &r));
    EXPECT_EQ(r.errorType, "SharedTokenNotFound");
    linkLogin(unknown, nullptr, &r);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.errorType, "SharedTokenNotFound");
    EXPECT_NE(r.message.find("Token not found"), std::string::npos) << r.message;

    // Another user's token is unknown to this one; a download link is no upload link.
    const std::string mine = createDownloadLink();
    // Being an administrator makes no difference here: tokens are looked up among the caller's
    // own, and a foreign one gives the same error as one that does not exist.
    SharedApi other = logIn(*mServer, adminUser());
    EXPECT_FALSE(other->sendUpdateSharedToken(mine, &limit, nullptr, &r));
    EXPECT_EQ(r.errorType, "SharedTokenNotFound");
    EXPECT_FALSE(mOwner->updateAPIToken(mine, &limit, nullptr, &r));
    EXPECT_EQ(r.errorType, "SharedTokenNotFound");
}

TEST_F(TokenTest, LinksAreListedUpdatedAndDeleted)
{
    const std::string password = "pass phrase";
    const std::string download = createDownloadLink(&password);
    // Bit 60 is asked for on top of 0x20000006 and the call still succeeds. The list further down
    // shows the permissions without it, so the bit is dropped silently and the request is not
    // refused.
    const std::string upload = createUploadLink("/data/shared/", 0x20000006 | (uint64_t(1) << 60));

    APIResponse r;
    ASSERT_TRUE(mOwner->sendMintWebLink(download, &r)) << r.message;
    const std::string webLink(r.returnValue.child("webLinkId").asString());
    EXPECT_FALSE(webLink.empty());
    const std::string address = "files.example.net";
    ASSERT_TRUE(mOwner->sendUpdateObjectUserData(download, "linkAddress", &address, &r)) << r.message;
    // Replaces the 3600 seconds given at creation. With times in microseconds, the expiry must
    // then be the creation time plus 86400 * 1000000 = 86,400,000,000.
    const uint32_t day = 86400;
    const std::string description = "renamed";
    ASSERT_TRUE(mOwner->sendUpdateSharedToken(download, &day, &description, &r)) << r.message;

    ASSERT_TRUE(mOwner->sendGetSharedTokens(&r)) << r.message;
    ASSERT_EQ(r.returnValue.size(), 1u);
    // A reference to a node of the answer in r, so r must not be filled by another call until the
    // last check on link is done. The entry has to show the web link, the user data, the new limit
    // and the new description together: no update may wipe out an earlier one.
    const qv::JsonNode& link = r.returnValue.childAt(0);
    EXPECT_EQ(link.child("token").asString(), download);
    EXPECT_EQ(link.child("description").asString(), "renamed");
    EXPECT_EQ(link.child("owner").asString(), plainUser().name);
    EXPECT_EQ(link.child("manifestId").asString(), mManifestId);
    // Without a limit the list shows null, as for a link that never expires.
    EXPECT_EQ(link.child("downloadLimit").scalarTag(), qv::JsonNode::Null);
    EXPECT_EQ(link.child("webLinkId").asString(), webLink);
    EXPECT_TRUE(link.child("passwordRequired").asBool());
    EXPECT_EQ(link.child("userData").child("linkAddress").asString(), address);
    // The time limit counts from the creation.
    EXPECT_EQ(link.child("expiryTime").asUInt64(), link.child("creationTime").asUInt64() + 86400ull * 1000000);

    ASSERT_TRUE(mOwner->getAPITokens(&r)) << r.message;
    ASSERT_EQ(r.returnValue.size(), 1u);
    // The link was made for "/data/shared/"; the path is kept without the closing slash.
    EXPECT_EQ(r.returnValue.childAt(0).child("path").asString(), "/data/shared");
    EXPECT_EQ(r.returnValue.childAt(0).child("expiryTime").scalarTag(), qv::JsonNode::Null);
    // A link never lets its holder act as a wrangler.
    EXPECT_EQ(r.returnValue.childAt(0).child("permissions").asUInt64(), 0x20000006u);
    EXPECT_EQ(mServer->logText().find(password), std::string::npos);

    EXPECT_TRUE(mOwner->sendDeleteSharedToken(download));
    EXPECT_TRUE(mOwner->deleteAPIToken(upload));
    // Deleting is not repeatable: the second call finds no token and fails.
    EXPECT_FALSE(mOwner->sendDeleteSharedToken(download));
    ASSERT_TRUE(mOwner->sendGetSharedTokens(&r));
    EXPECT_EQ(r.returnValue.size(), 0u);

    // An upload link needs a folder the owner reaches.
    const std::string outside = "/data/../";
    const std::string file = "/data/private.txt";
    EXPECT_FALSE(mOwner->createAPIToken(&outside, nullptr, nullptr, nullptr, nullptr, &r));
    EXPECT_FALSE(mOwner->createAPIToken(&file, nullptr, nullptr, nullptr, nullptr, &r));
}

TEST_F(TokenTest, AnExpiredLinkStaysExpired)
{
    const std::string path = "/data/shared/";
    const uint32_t second = 1;
    const uint64_t permissions = 0x20000006;
    APIResponse r;
    ASSERT_TRUE(mOwner->createAPIToken(&path, nullptr, &second, nullptr, &permissions, &r)) << r.message;
    const std::string token(r.returnValue.child("token").asString());
    // Each attempt takes a new connection, so that an earlier login cannot colour the answer.
    const auto opens = [&] {
        APIResponse login;
        return mServer->connect()->loginWithToken(token, nullptr, nullptr, &login);
    };
    ASSERT_TRUE(waitFor([&] { return !opens(); }, 10000));

    // Neither no limit nor a longer one brings it back; its description may still change.
    for (const uint32_t limit : {uint32_t(0), uint32_t(86400)}) {
        EXPECT_FALSE(mOwner->updateAPIToken(token, &limit, nullptr, &r)) << limit;
        EXPECT_NE(r.message.find("expired"), std::string::npos) << r.message;
    }
    const std::string description = "kept for the record";
    // A null limit leaves the expiry as it is, so this update passes where the two above fail, and
    // the link still does not open afterwards.
    EXPECT_TRUE(mOwner->updateAPIToken(token, nullptr, &description, &r)) << r.message;
    EXPECT_FALSE(opens());
}

TEST_F(TokenTest, AnUploadLinkLoginReachesOnlyItsFolderWithItsPermissions)
{
    const std::string password = "open sesame";
    const std::string token = createUploadLink("/data/shared/", 0x20000006, &password);

    APIResponse r;
    const std::string wrong = "wrong";
    // A wrong password and a missing one are both refused, and the right one must still work after
    // these two failures.
    linkLogin(token, &wrong, &r);
    EXPECT_FALSE(r.success);
    linkLogin(token, nullptr, &r);
    EXPECT_FALSE(r.success);

    SharedApi link = linkLogin(token, &password, &r);
    ASSERT_TRUE(r.success) << r.message;
    ASSERT_TRUE(link->getServerInfo(&r));
    EXPECT_FALSE(r.returnValue.child("user").child("tokenSession").asString().empty());
    EXPECT_FALSE(link->superuser());
    EXPECT_FALSE(link->wrangler());

    const std::vector<FileEntry> roots = listRoots(*link);
    ASSERT_EQ(roots.size(), 1u);
    // A link session sees its folder as a root named after the last part of the path:
    // /data/shared/ becomes /shared/. The owner's paths mean nothing in it, which is why /data/
    // fails below.
    EXPECT_EQ(roots[0].path.genericString(), "/shared/");
    const auto files = entriesOf(listFolder(*link, "/shared/").returnValue.child("ls"));
    EXPECT_EQ(files.size(), 2u);
    EXPECT_FALSE(listFolder(*link, "/data/").success);
    EXPECT_FALSE(listFolder(*link, "/shared/../").success);

    // Listing is granted; making, removing and writing are not.
    EXPECT_FALSE(link->mkdir("/shared/new", &r));
    EXPECT_EQ(r.errorType, "InsufficientPermissions");
    EXPECT_FALSE(link->rm("/shared/file.txt", &r));
    EXPECT_EQ(r.errorType, "InsufficientPermissions");
    // Nor managing links.
    EXPECT_FALSE(link->getAPITokens(&r));

    // Deleting the token ends what its sessions may do.
    ASSERT_TRUE(mOwner->deleteAPIToken(token));
    // The connection was logged in before the token went, so the token has to be checked with the
    // request and not just at login.
    const APIResponse after = listFolder(*link, "/shared/");
    EXPECT_FALSE(after.success);
    EXPECT_EQ(after.errorType, "SharedTokenNotFound");
}

TEST_F(TokenTest, AFolderLinkWithChangeRightsMayChangeItsFolder)
{
    // Contains the bits of 0x20000006 and many more. mkdir and rm, refused with the smaller value,
    // pass with this one.
    const uint64_t all = 0x40000003F81FFFFFull;
    const std::string token = createUploadLink("/data/shared/inner/", all);
    APIResponse r;
    SharedApi link = linkLogin(token, nullptr, &r);
    ASSERT_TRUE(r.success) << r.message;
    ASSERT_TRUE(link->mkdir("/inner/made", &r)) << r.message;
    EXPECT_TRUE(boost::filesystem::is_directory(mTree.path("data/shared/inner/made")));
    EXPECT_TRUE(link->rm("/inner/made", &r)) << r.message;
    EXPECT_FALSE(link->rm("/inner/", &r)) << "its own root stays";
}

TEST_F(TokenTest, ADownloadLinkLoginReachesNoFolderAndOnlyItsManifest)
{
    const std::string token = createDownloadLink();
    // A second manifest of the same owner over the same file. The two differ only in their ids, so
    // a refusal below can come neither from the owner nor from the file.
    const std::string other = createManifest(*mOwner);
    APIResponse r;
    SharedApi link = linkLogin(token, nullptr, &r);
    ASSERT_TRUE(r.success) << r.message;
    EXPECT_TRUE(listRoots(*link).empty());
    EXPECT_FALSE(listFolder(*link, "/data/").success);

    EXPECT_TRUE(link->sendGetManifest(mManifestId, &r)) << r.message;
    // The number of files asked for, well above the single one in the manifest.
    const uint64_t all = 100;
    EXPECT_FALSE(link->sendGetManifestFiles(other, &all, &r)) << "another manifest of the owner";
    EXPECT_FALSE(link->sendGetManifest(other, &r));
    EXPECT_FALSE(link->sendDeleteManifest(mManifestId, &r));
    EXPECT_TRUE(mOwner->sendGetManifest(mManifestId, &r)) << "still there";
}

TEST_F(TokenTest, ADownloadLinkNeedsAManifestItsCreatorMayUse)
{
    SharedApi admin = logIn(*mServer, adminUser());
    // The administrator's manifest covers the same shared file that the owner can read. The
    // refusal is about whose manifest it is, and its message does not reveal that the manifest
    // exists.
    const std::string foreign = createManifest(*admin);
    APIResponse r;
    EXPECT_FALSE(mOwner->sendCreateSharedToken(foreign, nullptr, nullptr, nullptr, nullptr, &r));
    EXPECT_EQ(r.message, "No such manifest.");
    EXPECT_FALSE(mOwner->sendCreateSharedToken("M-unknown", nullptr, nullptr, nullptr, nullptr, &r));
}

} // namespace
