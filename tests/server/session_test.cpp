// Session commands and server information against a running stand-in instance.
#include "support/standinserver.h"

#include "apiclient/API.h"
#include "apiclient/ApiRequest.h"
#include "apiclient/ServerInfo.h"
#include "arch/JsonWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace zx::velmorant;
using test_support::StandInOptions;
using test_support::StandInServer;
using test_support::adminUser;
using test_support::plainUser;

namespace {

// Checks over real connections what a session may learn and do before a login, after one and after
// a refused one. Most of the tests share a single server, started once for the suite, and keep
// apart by opening connections of their own, since login and requests belong to a connection.
// Tests that need special options or end the server start a private instance instead. The licences
// command serves as the probe for a login throughout: an anonymous session is refused it, a
// logged-in one gets it.
class SessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Everything logged, so that the tests can look for secrets in the log.
        sServer = std::make_unique<StandInServer>(StandInOptions{.logLevel = 6});
        std::string error;
        ASSERT_TRUE(sServer->start(&error)) << error;
    }
    // Stops the shared server at the end of the suite instead of leaving it to the destruction of
    // statics at process exit.
    static void TearDownTestSuite() { sServer.reset(); }

    // Decodes the reply into a ServerInfo. A failed call is recorded but does not stop the test,
    // which then goes on with whatever the reply held.
    static ServerInfo serverInfo(API& api)
    {
        APIResponse response;
        EXPECT_TRUE(api.getServerInfo(&response)) << response.message;
        ServerInfo info;
        readServerInfo(response.returnValue, info);
        return info;
    }

    // One process for the whole suite: a test that stopped it would fail those that run after it,
    // and its log gathers the lines of all of them.
    static std::unique_ptr<StandInServer> sServer;
};

std::unique_ptr<StandInServer> SessionTest::sServer;

// For tests that cannot use the shared server. A failed start is recorded here, and the caller
// still receives the object.
std::unique_ptr<StandInServer> startServer(StandInOptions options = {})
{
    auto server = std::make_unique<StandInServer>(std::move(options));
    std::string error;
    EXPECT_TRUE(server->start(&error)) << error;
    return server;
}

TEST_F(SessionTest, ServerInfoBeforeLoginPassesTheVersionGate)
{
    SharedApi api = sServer->connect();
    const ServerInfo info = serverInfo(*api);
    EXPECT_EQ(info.apiVersion, 70u);
    std::string message;
    EXPECT_TRUE(checkServerApiVersion(static_cast<int>(info.apiVersion), &message));
    // The port in the reply must be the one the client reached, as found out from the running
    // instance.
    EXPECT_EQ(info.apiControlPort, sServer->port());
    EXPECT_EQ(info.serverUid.size(), 32u);
    EXPECT_FALSE(info.serverId.empty());
    EXPECT_EQ(info.version, "3.0.0");
    EXPECT_GT(info.revision, 0u);
    EXPECT_FALSE(info.publicKey.empty());
    EXPECT_FALSE(info.hostName.empty());
    EXPECT_TRUE(info.serverExternalAddress.empty());
    // Nobody has logged in on this connection, so it has no rights yet, though the command itself
    // is answered.
    EXPECT_FALSE(info.superuser);
    EXPECT_EQ(info.permissions, 0u);
    EXPECT_TRUE(info.authRequired);
    EXPECT_GT(info.socketRecvBufferSize, 0u);
    EXPECT_EQ(info.bandwidthLimits.incomingRateLimit, -1.0f);
    EXPECT_EQ(info.bandwidthLimits.incomingMaxConnections, 0xFFFFFFFFu);
    EXPECT_GT(info.maxConcurrentTransfers, 0u);
}

TEST(SessionGate, ReportedOldVersionFailsTheGate)
{
    auto server = startServer({.extraArguments = {"--api-version", "42"}});
    SharedApi api = server->connect();
    APIResponse response;
    // The call succeeds in spite of the old version: the refusal comes from the client's own check
    // of the number, not from the server.
    ASSERT_TRUE(api->getServerInfo(&response));
    ServerInfo info;
    readServerInfo(response.returnValue, info);
    std::string message;
    EXPECT_FALSE(checkServerApiVersion(static_cast<int>(info.apiVersion), &message));
    EXPECT_NE(message.find("this server reports API version 42."), std::string::npos) << message;
}

TEST_F(SessionTest, LoginByUserAndPasswordOpensTheSession)
{
    SharedApi api = sServer->connect();
    APIResponse response;
    // The same command fails here and succeeds at the end on the same connection, so the login
    // alone makes the difference.
    EXPECT_FALSE(api->getThirdPartyLicenses(&response));
    EXPECT_EQ(response.errorType, "InsufficientPermissions");

    ASSERT_TRUE(api->login(plainUser().name, plainUser().password, &response)) << response.message;
    const ServerInfo info = serverInfo(*api);
    EXPECT_EQ(info.userId, plainUser().name);
    EXPECT_TRUE(info.sandboxed);
    EXPECT_FALSE(info.superuser);
    EXPECT_TRUE(api->getThirdPartyLicenses(&response));
}

TEST_F(SessionTest, RefusedLoginsLeaveTheSessionAnonymous)
{
    struct Case {
        const char* name;
        std::string userName;
        std::string password;
    };
    // Each case spoils one half of a valid pair. The second sends a password that is right for
    // another user, so a server that merely looked for a known password would fail it.
    const Case cases[] = {
        {"wrong password", plainUser().name, "not-the-password"},
        {"password of another user", plainUser().name, adminUser().password},
        {"unknown user", "nobody", plainUser().password},
        {"empty password", plainUser().name, ""},
        {"empty user", "", plainUser().password},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case, so that no earlier attempt can affect the outcome.
        SharedApi api = sServer->connect();
        APIResponse response;
        EXPECT_FALSE(api->login(c.userName, c.password, &response));
        EXPECT_FALSE(response.success);
        EXPECT_FALSE(response.message.empty());
        // A refused login must also leave no rights behind, which the error type shows: the
        // command fails for want of permission and not for another reason.
        EXPECT_FALSE(api->getThirdPartyLicenses(&response));
        EXPECT_EQ(response.errorType, "InsufficientPermissions");
    }
}

TEST_F(SessionTest, RefusedLoginMessageNeverEchoesThePassword)
{
    SharedApi api = sServer->connect();
    APIResponse response;
    EXPECT_FALSE(api->login(plainUser().name, "Secret-Attempt-123", &response));
    EXPECT_EQ(response.message, "Invalid user name or password.");
    // The shared server logs at level 6, which makes the absence meaningful. The second search is
    // for the user's real password, which other tests may have sent to the same server.
    EXPECT_EQ(sServer->logText().find("Secret-Attempt-123"), std::string::npos);
    EXPECT_EQ(sServer->logText().find(plainUser().password), std::string::npos);
}

TEST_F(SessionTest, RolesFollowTheUser)
{
    SharedApi anonymous = sServer->connect();
    EXPECT_FALSE(anonymous->superuser());
    EXPECT_FALSE(anonymous->wrangler());

    SharedApi plain = sServer->connect();
    ASSERT_TRUE(plain->login(plainUser().name, plainUser().password));
    EXPECT_FALSE(plain->superuser());
    EXPECT_FALSE(plain->wrangler());
    // Must be refused; if it were obeyed, the shared server would be gone for the admin part below
    // and for later tests.
    EXPECT_FALSE(plain->terminate());

    SharedApi admin = sServer->connect();
    ASSERT_TRUE(admin->login(adminUser().name, adminUser().password));
    EXPECT_TRUE(admin->superuser());
    EXPECT_TRUE(admin->wrangler());
    const ServerInfo info = serverInfo(*admin);
    EXPECT_TRUE(info.superuser);
    EXPECT_TRUE(info.wrangler);
    // The cast comes before the shift because shifting a plain int by 60 is undefined.
    EXPECT_NE(info.permissions & (uint64_t(1) << 60), 0u);
}

TEST_F(SessionTest, LicencesNameEveryLinkedLibrary)
{
    SharedApi api = sServer->connect();
    ASSERT_TRUE(api->login(plainUser().name, plainUser().password));
    APIResponse response;
    ASSERT_TRUE(api->getThirdPartyLicenses(&response));
    const qv::JsonNode* licenses = response.returnValue.childByKey("licenses");
    // The lookup gives null for a missing key, so the test has to stop here before the loop uses
    // the pointer.
    ASSERT_NE(licenses, nullptr);
    for (const char* name : {"OpenSSL", "zlib", "Boost", "RapidJSON"}) {
        std::string text;
        EXPECT_TRUE(licenses->get(name, text)) << name;
        EXPECT_NE(text.find("icen"), std::string::npos) << name; // Licence, License
    }
}

TEST_F(SessionTest, AsyncRequestStatusAndOwnership)
{
    SharedApi api = sServer->connect();
    uint64_t good = 0;
    uint64_t bad = 0;
    const std::string user = plainUser().name;
    const std::string wrong = "wrong";
    // Starting the request succeeds even with a wrong password, since it only yields an id. The
    // failure shows when the result is asked for.
    ASSERT_TRUE(api->authAsync(&user, &wrong, nullptr, nullptr, bad));
    APIResponse response;
    EXPECT_FALSE(api->getRequestResult(bad, &response));
    // Asking for the result has not used the request up: its status can still be read, here as
    // "error" and for the good one below as "complete".
    ASSERT_TRUE(api->getRequestStatus(bad, &response));
    EXPECT_EQ(response.returnValue.child("status").asString(), "error");

    ASSERT_TRUE(api->authAsync(&user, &plainUser().password, nullptr, nullptr, good));
    EXPECT_NE(good, bad);
    EXPECT_TRUE(api->getRequestResult(good, &response));
    ASSERT_TRUE(api->getRequestStatus(good, &response));
    EXPECT_EQ(response.returnValue.child("status").asString(), "complete");

    // Another connection cannot see, let alone redeem, this connection's requests.
    SharedApi other = sServer->connect();
    // The other connection gets the same words as for a request that does not exist, so it cannot
    // tell that the id is in use.
    EXPECT_FALSE(other->getRequestStatus(good, &response));
    EXPECT_EQ(response.message, "No such request.");
    EXPECT_FALSE(other->getRequestResult(good, &response));
    EXPECT_FALSE(api->getRequestResult(999999, &response));
}

TEST_F(SessionTest, CallAsyncWithoutRequestIdIsAFailure)
{
    // getServerInfo succeeds but carries no "requestId": nothing could be redeemed.
    SharedApi api = sServer->connect();
    JsonWriter writer;
    beginRequest(writer, "getServerInfo", true);
    // A marker value: it must still be 77 at the end, which shows that a failed call leaves the
    // caller's id untouched.
    uint64_t requestId = 77;
    APIResponse response;
    EXPECT_FALSE(api->callAsync(finishRequest(writer), requestId, &response));
    // The server's answer was a success, so the client itself has to turn the response into a
    // failure with a message naming the field.
    EXPECT_FALSE(response.success);
    EXPECT_NE(response.message.find("requestId"), std::string::npos);
    EXPECT_EQ(requestId, 77u);
}

TEST_F(SessionTest, UnknownCommandsAndBadRequestsGetAFailureEnvelope)
{
    SharedApi api = sServer->connect();
    APIResponse response;
    EXPECT_FALSE(api->call(buildRawRequest("noSuchCommand", ""), &response));
    EXPECT_EQ(response.message, "Unknown command: \"noSuchCommand\".");
    // Valid JSON but an array and not an object; the next request is an object whose parameters
    // are a number. Both must come back as failures with a message, not as a dropped connection.
    EXPECT_FALSE(api->call("[1, 2]", &response));
    EXPECT_FALSE(response.message.empty());
    EXPECT_FALSE(api->call("{\"request\": \"getServerInfo\", \"parameters\": 5}", &response));
    EXPECT_FALSE(response.message.empty());
    // The connection survives all of it.
    EXPECT_TRUE(api->getServerInfo(&response));
}

// A wrong parameter or a missing right refuses the command with its reason, on the direct path
// and on the background one (where the reason comes with the request's result).
TEST_F(SessionTest, RefusedCommandsGiveTheirReason)
{
    SharedApi api = sServer->connect();
    ASSERT_TRUE(api->login(plainUser().name, plainUser().password));
    struct Case {
        const char* command;
        const char* parameters;
        bool async;
        const char* message;
    };
    // A value may be absent, of the wrong type, or well formed but unknown like "X-none", and each
    // has its own message. The lsAsync case is the one that takes the background path.
    const Case cases[] = {
        {"send.getManifest", "", false, "Missing parameter \"manifestId\"."},
        {"send.getManifest", "\"manifestId\": 5", false, "Invalid parameter \"manifestId\": a string expected."},
        {"send.getTransfer", "", false, "Missing parameter \"transferId\"."},
        {"send.getTransfer", "\"transferId\": \"X-none\"", false, "No such transfer."},
        {"lsAsync", "\"path\": \"/\"", true, "Missing parameter \"directory\"."},
        {"send.createManifest", "\"manifestFlags\": \"x\"", false,
         "Invalid parameter \"manifestFlags\": an unsigned integer in range expected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        APIResponse response;
        if (c.async) {
            uint64_t id = 0;
            // The start is accepted although a parameter is missing. The same response object is
            // then overwritten by the result, so the comparison below sees the reason and not the
            // answer to the start.
            ASSERT_TRUE(api->callAsync(buildRawRequest(c.command, c.parameters), id, &response)) << response.message;
            EXPECT_FALSE(api->getRequestResult(id, &response));
        } else {
            EXPECT_FALSE(api->call(buildRawRequest(c.command, c.parameters), &response));
        }
        EXPECT_EQ(response.message, c.message);
    }
    // A refusal leaves the session as it was.
    EXPECT_TRUE(api->getServerInfo());
}

TEST_F(SessionTest, RawConsoleRequestIsExactAndAccepted)
{
    const std::string raw = buildRawRequest("getServerInfo", "");
    // The space after the brace belongs to the exact text, and with it the request is 68
    // characters long. Empty parameters leave the whole "parameters" member out.
    EXPECT_EQ(raw, "{ \"request\":\"getServerInfo\",\"apiVersion\":70,\"compressResponse\":true}");
    EXPECT_EQ(raw.size(), 68u);
    EXPECT_EQ(buildRawRequest("getRequestResult", "\"requestId\":17"),
              "{ \"request\":\"getRequestResult\",\"apiVersion\":70,\"compressResponse\":true,"
              "\"parameters\": {\"requestId\":17}}");
    // A typed quote stays inside the command name.
    EXPECT_EQ(buildRawRequest("a\",\"b", ""),
              "{ \"request\":\"a\\\",\\\"b\",\"apiVersion\":70,\"compressResponse\":true}");

    SharedApi api = sServer->connect();
    APIResponse response;
    EXPECT_TRUE(api->call(raw, &response)) << response.message;
    EXPECT_EQ(response.returnValue.child("serverUid").asString().size(), 32u);
    // Without escaping, this name would close its string and add a second "request" member naming
    // a real command. Escaped, it is one long unknown name, and the call fails.
    EXPECT_FALSE(api->call(buildRawRequest("a\",\"request\":\"getServerInfo", ""), &response));
}

TEST(InheritedConnection, IsTheClientsOwnAndAloneLearnsTheLocalKey)
{
    // The inherited connection exists before any login and is the local user's from the start, so
    // it is a superuser without a password.
    auto server = startServer({.inheritedConnection = true});
    SharedApi local = server->adoptInheritedConnection();
    EXPECT_TRUE(local->superuser());
    APIResponse response;
    ASSERT_TRUE(local->getServerInfo(&response));
    const qv::JsonNode& user = response.returnValue.child("user");
    EXPECT_TRUE(user.child("authed").asBool());
    const std::string userName(user.child("userName").asString());
    const std::string localKey(user.child("localAuthKey").asString());
    // The login and the log search further down both use this key and would prove nothing with an
    // empty one.
    ASSERT_FALSE(localKey.empty());
    ServerInfo info;
    readServerInfo(response.returnValue, info);
    EXPECT_TRUE(info.superuser);
    EXPECT_EQ(info.apiControlPort, server->port());
    EXPECT_TRUE(local->getThirdPartyLicenses(&response));

    // The listener: no superuser and no key without a login; with the key, the local user.
    SharedApi listener = server->connect();
    EXPECT_FALSE(listener->superuser());
    ASSERT_TRUE(listener->getServerInfo(&response));
    // The key is absent before the login and again after it, when this connection is a superuser
    // too: what counts is which connection asks, not its rights.
    EXPECT_EQ(response.returnValue.child("user").childByKey("localAuthKey"), nullptr);
    EXPECT_FALSE(listener->login(userName, "guess", &response));
    ASSERT_TRUE(listener->login(userName, localKey, &response)) << response.message;
    EXPECT_TRUE(listener->superuser());
    ASSERT_TRUE(listener->getServerInfo(&response));
    EXPECT_EQ(response.returnValue.child("user").childByKey("localAuthKey"), nullptr);
    EXPECT_EQ(server->logText().find(localKey), std::string::npos);

    // Comes last, because it ends the server that both connections use.
    EXPECT_TRUE(local->terminate());
    EXPECT_EQ(server->waitForExit(5000), 0);
}

TEST(InheritedConnection, LockedCallsFromManyThreadsNeverInterleave)
{
    auto server = startServer({.inheritedConnection = true});
    SharedApi local = server->adoptInheritedConnection();
    std::atomic<int> succeeded {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The counter and the connection are captured by reference, which holds because all
        // threads are joined before the function leaves. The index t is copied, since the loop
        // goes on changing it.
        threads.emplace_back([&local, &succeeded, t] {
            for (int i = 0; i < 200; ++i) {
                APIResponse response;
                // The sum i + t makes neighbouring threads ask for different things: at i = 0
                // thread 0 wants the licences and thread 1 the server info. A swapped answer then
                // lacks the expected key and is not counted.
                const bool ok = (i + t) % 2 ? local->getServerInfo(&response)
                                            : local->getThirdPartyLicenses(&response);
                // Each thread must get the answer to its own command.
                const bool own = (i + t) % 2 ? response.returnValue.childByKey("serverUid") != nullptr
                                             : response.returnValue.childByKey("licenses") != nullptr;
                succeeded += ok && own ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 8 threads with 200 calls each: one lost or mixed-up answer already leaves the count below
    // 1600.
    EXPECT_EQ(succeeded, 8 * 200);
}

TEST(Terminate, EndsTheServerWithAnotherClientConnected)
{
    auto server = startServer();
    SharedApi api = server->connect();
    ASSERT_TRUE(api->login(adminUser().name, adminUser().password));
    ASSERT_TRUE(api->superuser());
    // Connected but idle and never logged in: its open connection must not keep the server from
    // ending with code 0.
    SharedApi bystander = server->connect();
    EXPECT_TRUE(api->terminate());
    EXPECT_EQ(server->waitForExit(30000), 0);
    APIResponse response;
    // A lost connection throws, whereas a refusal by a living server returns false, so this tells
    // the two apart.
    EXPECT_THROW(bystander->getServerInfo(&response), APIError);
}

} // namespace
