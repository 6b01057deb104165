// Server configuration, sync folders and pairing: saved across restarts, sandbox mappings in
// force at once, refusals as the client expects them.
#include "fstestsupport.h"

#include "apiclient/ServerInfo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace fs_test;
using test_support::adminUser;
using test_support::plainUser;
using test_support::StandInOptions;
using test_support::StandInServer;
using zx::velmorant::SandboxMapping;
using zx::velmorant::ServerInfo;
using zx::velmorant::TransportRoute;

namespace {

// Logging in does not give the role, even to the admin user; superuser() takes it for this
// session. Tests that change the configuration start from here.
SharedApi administrator(const StandInServer& server)
{
    SharedApi api = logIn(server, adminUser());
    EXPECT_TRUE(api->superuser());
    return api;
}

// Reads the answer into the client's own ServerInfo, so the tests that use it cover the client's
// parsing as well as the server's values.
ServerInfo serverInfo(API& api)
{
    APIResponse response;
    EXPECT_TRUE(api.getServerInfo(&response)) << response.message;
    ServerInfo info;
    zx::velmorant::readServerInfo(response.returnValue, info);
    return info;
}

// The id that the sync folder calls expect for the logged-in user. It is copied out, since the
// response ends with this function.
std::string userId(API& api)
{
    APIResponse response;
    EXPECT_TRUE(api.getServerInfo(&response));
    return std::string(response.returnValue.child("user").child("userId").asString());
}

// A single root named "cloud" that points to a bucket instead of a local folder. The secret is a
// parameter so that a test can search for it later.
SandboxMapping::Roots s3Root(const std::string& secret)
{
    SandboxMapping::Path bucket;
    bucket.kind = SandboxMapping::S3;
    bucket.s3.bucketName = "bucket";
    bucket.s3.accessKeyId = "AKID";
    bucket.s3.secretKey = secret;
    return {{"cloud", bucket}};
}

// Sets one value of each kind on a first server, stops it, starts a second one on the same state
// folder and reads everything back. The calls inside the block depend on their order, because the
// sync folder lies under a root that the sandbox mapping brings in.
TEST(ServerConfig, ChangesSurviveARestart)
{
    TempTree tree;
    tree.folder("data/watched");
    tree.folder("docs");
    // Everything logged, so that the test can look for the bucket's secret in the log.
    auto server = startServing(tree.path("data"), {.logLevel = 6});
    {
        SharedApi api = administrator(*server);
        APIResponse r;
        ASSERT_TRUE(api->setExternalAddress("files.example.net", &r)) << r.message;
        ASSERT_TRUE(api->setTransportRoutes({{"0.0.0.0/0", "tcp"}, {"10.0.0.0/8", "udp"}}, &r)) << r.message;
        const bool on = true;
        // 250000 is exact in a float, so the comparison after the restart can use plain equality.
        const float rate = 250000.0f;
        // Only the three incoming limits are given. The null arguments leave the outgoing ones
        // alone, which is checked after the restart too.
        const uint32_t connections = 7;
        ASSERT_TRUE(api->updateBandwidthLimits(&on, &rate, &connections, nullptr, nullptr, nullptr, nullptr, &r))
            << r.message;
        // The largest value of an unsigned 32-bit number, passed as 64 bits. Storing it as a
        // signed 32-bit number anywhere on the way would change what is read back.
        const int64_t transfers = 4294967295;
        const int64_t perDestination = 3;
        ASSERT_TRUE(api->updateSchedulerParams(&transfers, &perDestination, nullptr, nullptr, &r)) << r.message;
        const bool isGroup = false;
        r = runAsync(*api, [&](uint64_t& id, APIResponse* out) {
            return api->addWranglerAsync(plainUser().name, &isGroup, id, out);
        });
        ASSERT_TRUE(r.success) << r.message;
        // Two roots of different kinds under one user: "cloud" with the secret, and "docs" as a
        // local folder.
        SandboxMapping::Roots roots = s3Root("S3-SECRET-never-logged");
        roots.emplace("docs", SandboxMapping::Path(tree.path("docs")));
        ASSERT_TRUE(api->setSandboxMapping(adminUser().name, roots, &r)) << r.message;
        // "/docs/" exists for this user only through the mapping set just above, so this call also
        // shows that a mapping is in force without a restart.
        ASSERT_TRUE(api->registerSyncFolder(userId(*api), adminUser().name, "/docs/", "remote-uid", "remote-user",
                                            "ann", "/in/", "watched", 0, nullptr, nullptr, &r))
            << r.message;
        ASSERT_TRUE(api->sendAuthorizeReverseReceiver("receiver-key", &r)) << r.message;
        ASSERT_TRUE(api->recvAddRegistration("peer.example.net:8886", &r)) << r.message;
    }
    struct stat info {};
    // Looked at while the server is still running, so the file must be written when a setting
    // changes and not at shutdown. It holds the bucket's secret, hence read and write for the
    // owner alone; the mask keeps just the permission bits.
    ASSERT_EQ(::stat((server->stateDir() + "/durable/config.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The first server has to be down before another one takes over its state folder. The object
    // itself stays, because its log is searched at the end.
    server->stop();
    StandInServer again({.stateDir = server->stateDir(),
                         .logLevel = 6,
                         .extraArguments = {"--root", "data=" + tree.path("data")}});
    std::string error;
    ASSERT_TRUE(again.start(&error)) << error;
    SharedApi api = administrator(again);

    const ServerInfo info2 = serverInfo(*api);
    EXPECT_EQ(info2.serverExternalAddress, "files.example.net");
    EXPECT_TRUE(info2.bandwidthLimits.incomingLimitActive);
    EXPECT_EQ(info2.bandwidthLimits.incomingRateLimit, 250000.0f);
    EXPECT_EQ(info2.bandwidthLimits.incomingMaxConnections, 7u);
    // Never set above, so these two show the defaults coming through the restart unchanged.
    EXPECT_FALSE(info2.bandwidthLimits.outgoingLimitActive);
    EXPECT_EQ(info2.bandwidthLimits.outgoingRateLimit, -1.0f); // no limit: stored as null
    EXPECT_EQ(info2.maxConcurrentTransfers, 4294967295u);
    EXPECT_EQ(info2.maxTransfersPerDestination, 3u);

    APIResponse r;
    ASSERT_TRUE(api->getServerInfo(&r));
    // A reference into r, so it has to be used up before the next call fills r again.
    const qv::JsonNode& registrations = r.returnValue.child("receiver").child("registrations");
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations.childAt(0).child("address").asString(), "peer.example.net:8886");

    ASSERT_TRUE(api->getTransportRoutes(&r)) << r.message;
    std::vector<TransportRoute> routes;
    zx::velmorant::readTransportRoutes(r.returnValue.child("routes"), routes);
    // Both routes are expected in the order they were given; index 1 is the udp one.
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[1].prefix, "10.0.0.0/8");
    EXPECT_EQ(routes[1].transport, "udp");

    ASSERT_TRUE(api->getWranglers(&r)) << r.message;
    EXPECT_EQ(r.returnValue.child("users").child(plainUser().name).child("names").childAt(0).asString(),
              plainUser().name);

    ASSERT_TRUE(api->getSandboxMappings(&r)) << r.message;
    std::map<std::string, SandboxMapping> mappings;
    zx::velmorant::readSandboxMappings(r.returnValue, mappings);
    // Stops here when the user is missing, as the operator[] below would otherwise add an empty
    // mapping and hide the reason.
    ASSERT_TRUE(mappings.count(adminUser().name));
    const SandboxMapping::Roots& roots = mappings[adminUser().name].roots;
    ASSERT_EQ(roots.size(), 2u);
    // The administrator gets the secret back in full; it is the log that must not show it.
    EXPECT_EQ(roots.at("cloud").s3.secretKey, "S3-SECRET-never-logged");
    EXPECT_EQ(roots.at("docs").path, tree.path("docs"));

    // With false the call looks for a registration instead of checking the folder, so it passes
    // only if the registration was restored. It needs the restored "docs" root as well.
    const bool checkUserWatch = false;
    EXPECT_TRUE(api->validateSyncFolder(userId(*api), "/docs/", "remote-uid", "remote-user", "/in/", nullptr, nullptr,
                                        &checkUserWatch, &r))
        << r.message;
    // The first revoke works only if the key outlived the restart. The second fails because the
    // first removed it.
    EXPECT_TRUE(api->sendRevokeReverseReceiver("receiver-key", &r)) << r.message;
    EXPECT_FALSE(api->sendRevokeReverseReceiver("receiver-key", &r));

    // Searches for the start of the secret, so that a shortened form is found too. Both logs
    // count: one server was given the secret, the other loaded it from the file.
    EXPECT_EQ(again.logText().find("S3-SECRET"), std::string::npos);
    EXPECT_EQ(server->logText().find("S3-SECRET"), std::string::npos);
}

// The user logs in before the mapping changes and keeps the same session throughout, so each
// change must reach a session that is already open.
TEST(ServerConfig, ASandboxMappingChangesWhatTheUserSees)
{
    TempTree tree;
    tree.folder("data");
    tree.folder("docs");
    tree.file("docs/only-here.txt", "x");
    auto server = startServing(tree.path("data"));
    SharedApi admin = administrator(*server);
    SharedApi user = logIn(*server, plainUser());

    std::vector<FileEntry> roots = listRoots(*user);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].path.genericString(), "/data/");

    APIResponse r;
    SandboxMapping::Roots mapping = s3Root("secret");
    mapping.emplace("docs", SandboxMapping::Path(tree.path("docs")));
    ASSERT_TRUE(admin->setSandboxMapping(plainUser().name, mapping, &r)) << r.message;
    // Only local folders are served; the bucket is kept for the configuration only.
    roots = listRoots(*user);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].path.genericString(), "/docs/");
    const auto files = entriesOf(listFolder(*user, "/docs/").returnValue.child("ls"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path.genericString(), "/docs/only-here.txt");
    // The mapping replaces the user's default root and is not added to it.
    EXPECT_FALSE(listFolder(*user, "/data/").success);

    ASSERT_TRUE(admin->deleteSandboxMapping(plainUser().name, &r)) << r.message;
    // With the mapping gone the default root is back. A second delete finds nothing and is an
    // error, not a silent success.
    EXPECT_EQ(listRoots(*user).at(0).path.genericString(), "/data/");
    EXPECT_FALSE(admin->deleteSandboxMapping(plainUser().name, &r));
    EXPECT_EQ(r.errorType, "OperationFailed");

    // Roots that cannot be served as given are refused, not stored.
    struct Case {
        std::string name;
        std::string path;
    };
    // In order: a folder that does not exist, a relative path, a name with a slash, and a name
    // that would step up a folder. Each goes in as the only root, so the refusal can have no other
    // cause.
    const Case bad[] = {{"docs", tree.path("missing")}, {"docs", "relative/path"}, {"a/b", tree.path("docs")},
                        {"..", tree.path("docs")}};
    for (const Case& c : bad) {
        EXPECT_FALSE(admin->setSandboxMapping(plainUser().name, {{c.name, SandboxMapping::Path(c.path)}}, &r))
            << c.name << " " << c.path;
    }
    // The folder is a good one here, which leaves the unknown user as the reason.
    EXPECT_FALSE(admin->setSandboxMapping("nobody", {{"docs", SandboxMapping::Path(tree.path("docs"))}}, &r));
}

TEST(ServerConfig, OnlyASuperuserConfigures)
{
    TempTree tree;
    tree.folder("data");
    auto server = startServing(tree.path("data"));
    SharedApi user = logIn(*server, plainUser());
    APIResponse r;
    EXPECT_FALSE(user->setExternalAddress("x", &r));
    EXPECT_EQ(r.errorType, "InsufficientPermissions");
    EXPECT_FALSE(user->getSandboxMappings(&r));
    EXPECT_EQ(r.errorType, "InsufficientPermissions");
    // Logged in directly and not through administrator(), so the role has not been taken.
    SharedApi admin = logIn(*server, adminUser());
    EXPECT_FALSE(admin->getWranglers(&r)) << "the role is taken explicitly";
}

// Follows one registration from absent to added, changed, removed and reset. Its user, path,
// remote ids and remote folder stay the same in the calls, as these together name it.
TEST(SyncFolders, RegistrationsFollowTheirLifecycle)
{
    TempTree tree;
    tree.folder("data/watched");
    auto server = startServing(tree.path("data"));
    SharedApi user = logIn(*server, plainUser());
    const std::string id = userId(*user);
    APIResponse r;
    // The flag picks what is validated: true asks whether the folder can be watched and needs no
    // registration, false asks whether the registration exists.
    const bool checkWatch = true;
    const bool checkRegistration = false;

    EXPECT_TRUE(user->validateSyncFolder(id, "/data/watched/", "uid", "rid", "/r/", nullptr, nullptr, &checkWatch, &r))
        << r.message;
    EXPECT_FALSE(user->validateSyncFolder(id, "/data/missing/", "uid", "rid", "/r/", nullptr, nullptr, &checkWatch, &r));
    EXPECT_FALSE(user->validateSyncFolder(id, "/data/watched/", "uid", "rid", "/r/", nullptr, nullptr,
                                          &checkRegistration, &r));
    EXPECT_NE(r.message.find("No such sync folder registration."), std::string::npos) << r.message;
    // Nobody registers folders for somebody else.
    EXPECT_FALSE(user->registerSyncFolder("someone-else", "x", "/data/watched/", "uid", "rid", "ann", "/r/", "", 0,
                                          nullptr, nullptr, &r));

    ASSERT_TRUE(user->registerSyncFolder(id, "user", "/data/watched/", "uid", "rid", "ann", "/r/", "", 0, nullptr,
                                         nullptr, &r))
        << r.message;
    EXPECT_TRUE(user->validateSyncFolder(id, "/data/watched/", "uid", "rid", "/r/", nullptr, nullptr,
                                         &checkRegistration, &r))
        << r.message;
    const int32_t both = 2;
    const std::string description = "both ways";
    EXPECT_TRUE(user->updateSyncFolder(id, "/data/watched/", "uid", "rid", "/r/", nullptr, nullptr, &both,
                                       &description, nullptr, &r))
        << r.message;
    EXPECT_TRUE(user->unregisterSyncFolder(id, "/data/watched/", "uid", "rid", "/r/", nullptr, &r)) << r.message;
    // Once removed, the registration can be neither removed again nor changed, and both attempts
    // give the same message.
    for (bool unregister : {true, false}) {
        const bool done = unregister
            ? user->unregisterSyncFolder(id, "/data/watched/", "uid", "rid", "/r/", nullptr, &r)
            : user->updateSyncFolder(id, "/data/watched/", "uid", "rid", "/r/", nullptr, nullptr, &both, nullptr,
                                     nullptr, &r);
        EXPECT_FALSE(done);
        EXPECT_NE(r.message.find("No such sync folder registration."), std::string::npos) << r.message;
    }

    // A reset drops every registration.
    ASSERT_TRUE(user->registerSyncFolder(id, "user", "/data/watched/", "uid", "rid", "ann", "/r/", "", 0, nullptr,
                                         nullptr, &r));
    SharedApi admin = administrator(*server);
    ASSERT_TRUE(admin->resetSyncFolder(&r)) << r.message;
    // The user's own session sees the reset that the administrator made.
    EXPECT_FALSE(user->validateSyncFolder(id, "/data/watched/", "uid", "rid", "/r/", nullptr, nullptr,
                                          &checkRegistration, &r));
}

// Each check of the role uses a fresh login, so the test covers what a new session may take and
// not what happens to one that holds the role.
TEST(Wranglers, AnAddedWranglerMayTakeTheRole)
{
    TempTree tree;
    tree.folder("data");
    auto server = startServing(tree.path("data"));
    SharedApi admin = administrator(*server);
    EXPECT_FALSE(logIn(*server, plainUser())->wrangler());

    // Passed where the call asks whether the name is a group; false means a single user.
    const bool user = false;
    APIResponse r = runAsync(*admin, [&](uint64_t& id, APIResponse* out) {
        return admin->addWranglerAsync(plainUser().name, &user, id, out);
    });
    ASSERT_TRUE(r.success) << r.message;
    // An unknown name fails in the result of the operation, so it is the outcome from runAsync
    // that counts.
    r = runAsync(*admin, [&](uint64_t& id, APIResponse* out) { return admin->addWranglerAsync("nobody", &user, id, out); });
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(logIn(*server, plainUser())->wrangler());

    ASSERT_TRUE(admin->deleteWrangler(plainUser().name, &user, &r)) << r.message;
    EXPECT_FALSE(admin->deleteWrangler(plainUser().name, &user, &r));
    EXPECT_FALSE(logIn(*server, plainUser())->wrangler());
}

} // namespace
