#include "transfertestpair.h"

#include "support/standinserver.h"

#include "apiclient/API.h"
#include "arch/JsonReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using test_support::StandInOptions;
using test_support::StandInServer;

namespace {

// Uses EXPECT rather than ASSERT because a gtest ASSERT can only return from a void function; the
// server is handed back even when its start failed.
std::unique_ptr<StandInServer> startLogged(std::vector<std::string> arguments)
{
    StandInOptions options;
    options.commandLog = true;
    options.extraArguments = std::move(arguments);
    auto server = std::make_unique<StandInServer>(options);
    std::string error;
    EXPECT_TRUE(server->start(&error)) << error;
    return server;
}

TEST(CommandLog, RecordsEveryCommandWithItsSecretsMasked)
{
    auto server = startLogged({});
    zx::velmorant::SharedApi api = server->connect();
    ASSERT_TRUE(api->login(test_support::adminUser().name, test_support::adminUser().password));
    api->getServerInfo();
    const std::string log = server->commandLog();
    // Searches the raw text first, so a password would be found in whatever field or line it
    // stood.
    EXPECT_EQ(log.find(test_support::adminUser().password), std::string::npos);
    std::istringstream lines(log);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        JsonReader reader;
        ASSERT_TRUE(reader.parse(line)) << line;
        std::string name;
        reader.root()->get("request", name);
        names.push_back(name);
        if (name != "authAsync")
            continue;
        std::string user;
        std::string password;
        reader.root()->child("parameters").get("userName", user);
        reader.root()->child("parameters").get("password", password);
        EXPECT_EQ(user, "admin");
        EXPECT_EQ(password, "***");
    }
    // The exact list also proves that the log was not empty. One login accounts for two entries:
    // authAsync, then getRequestResult.
    EXPECT_EQ(names, (std::vector<std::string>{"authAsync", "getRequestResult", "getServerInfo"}));
}

// "send.updateObjectUserData" names a link by its token in "id"; the log masks it there too.
TEST(CommandLog, ALinksTokenGivenAsAnIdIsMasked)
{
    transfer_test::TempFolder root;
    auto server = startLogged({"--root", "data=" + root.path()});
    zx::velmorant::SharedApi api = server->connect();
    ASSERT_TRUE(api->login(test_support::adminUser().name, test_support::adminUser().password));
    zx::velmorant::APIResponse response;
    const std::string path = "/data";
    ASSERT_TRUE(api->createAPIToken(&path, nullptr, nullptr, nullptr, nullptr, &response)) << response.message;
    // Copied into a string of its own, because the same response is passed to the next call.
    const std::string token(response.returnValue.child("token").asString());
    const std::string value = "noted";
    ASSERT_TRUE(api->sendUpdateObjectUserData(token, "note", &value, &response)) << response.message;
    const std::string log = server->commandLog();
    EXPECT_EQ(log.find(token), std::string::npos);
    // The absent token alone would also fit a log that dropped the command, so the masked entry
    // itself must be there.
    EXPECT_NE(log.find("\"send.updateObjectUserData\",\"parameters\": {\"id\": \"***\""), std::string::npos) << log;
}

TEST(CommandLog, InjectedFailuresHitEveryCallOrOnlyTheNamedOne)
{
    // "@2" picks one call by its number: the first getServerInfo succeeds, the second is refused,
    // the third succeeds again. Without "@" each call fails. The type falls back to
    // OperationFailed where no --test-fail-type names the command.
    auto server = startLogged({"--test-fail", "getServerInfo@2=Second call refused.", "--test-fail",
                               "getThirdPartyLicenses=Not here.", "--test-fail-type",
                               "getThirdPartyLicenses=InsufficientPermissions"});
    zx::velmorant::SharedApi api = server->connect();
    ASSERT_TRUE(api->login(test_support::adminUser().name, test_support::adminUser().password));
    zx::velmorant::APIResponse response;
    EXPECT_TRUE(api->getServerInfo(&response));
    EXPECT_FALSE(api->getServerInfo(&response));
    EXPECT_EQ(response.message, "Second call refused.");
    EXPECT_EQ(response.errorType, "OperationFailed");
    EXPECT_TRUE(api->getServerInfo(&response));
    for (int call = 0; call < 2; ++call) {
        EXPECT_FALSE(api->getThirdPartyLicenses(&response));
        EXPECT_EQ(response.message, "Not here.");
        EXPECT_EQ(response.errorType, "InsufficientPermissions");
    }
}

TEST(CommandLog, KnobsWithoutAUsableValueAreRefused)
{
    // One broken value per run: no "=", no command before "=", no type, port 0, an empty entry
    // after the comma, and 70000, which is above the highest port, 65535.
    for (const std::vector<std::string>& knob : std::vector<std::vector<std::string>>{
             {"--test-fail", "getServerInfo"}, {"--test-fail", "=message"}, {"--test-fail-type", "getServerInfo"},
             {"--test-receiver-ports", "0"},
             {"--test-receiver-ports", "80,"}, {"--test-receiver-ports", "70000"}}) {
        std::vector<std::string> arguments = {"server", "--state-dir", "/nonexistent"};
        arguments.insert(arguments.end(), knob.begin(), knob.end());
        EXPECT_EQ(test_support::runServerExecutable(arguments, 5000), 64) << knob[1];
    }
}

} // namespace
