// What accounts may put into the server's saved configuration: pairings only with the right to
// pair and within bounds, and administrators' settings within bounds, unchanged on refusal.
#include "fstestsupport.h"
#include "hostilepeer.h"

#include "arch/JsonReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fs_test;
using test_support::adminUser;
using test_support::plainUser;
using test_support::StandInUser;

namespace {

// The shift is done on a uint64_t because shifting a plain int by 58 would be undefined. Both
// pairing accounts below carry this one bit.
constexpr uint64_t kPairPermission = uint64_t(1) << 58;

// Built on the first call and kept until the program ends, so the reference stays valid wherever
// it is passed.
const StandInUser& pairer()
{
    static const StandInUser sUser{"pairer", "pairer-Pa55word", false, false, true, kPairPermission};
    return sUser;
}

// Has the same flags and permission as pairer(), so when one of the two is refused what the other
// may do, ownership of the entry is the reason and not a missing right.
const StandInUser& partner()
{
    static const StandInUser sUser{"partner", "partner-Pa55word", false, false, true, kPairPermission};
    return sUser;
}

// The addresses the server registers with, as its administrator sees them.
std::vector<std::string> registrations(API& api)
{
    // A missing list and an empty one both come back as an empty vector, since the loop tests the
    // pointer first. A caller that expects emptiness must therefore know that its account is shown
    // the list at all.
    APIResponse response;
    std::vector<std::string> addresses;
    EXPECT_TRUE(api.getServerInfo(&response)) << response.message;
    const qv::JsonNode* list = response.returnValue.childByPath("receiver/registrations");
    for (uint64_t i = 0; list && i < list->size(); ++i)
        addresses.emplace_back(list->childAt(i).child("address").asString());
    return addresses;
}

TEST(HostileConfig, PairingTakesTheRightAndStaysWithinBounds)
{
    TempTree tree;
    tree.folder("data");
    test_support::StandInOptions options;
    // The assignment replaces whatever list the options came with, so every account that logs in
    // below has to be named here, before the server starts.
    options.users = {adminUser(), plainUser(), pairer(), partner()};
    auto server = startServing(tree.path("data"), options);
    SharedApi admin = logIn(*server, adminUser());
    SharedApi plain = logIn(*server, plainUser());
    SharedApi mine = logIn(*server, pairer());
    SharedApi theirs = logIn(*server, partner());
    const std::string peer = "peer.invalid:8886";

    // An ordinary user adds nothing and withdraws nothing.
    APIResponse r;
    // One response object serves all the calls, so its error type and message have to be read
    // before the next call uses it.
    EXPECT_FALSE(plain->recvAddRegistration(peer, &r));
    EXPECT_EQ(r.errorType, "InsufficientPermissions") << r.message;
    EXPECT_FALSE(plain->sendAuthorizeReverseReceiver("receiver-key", &r));
    EXPECT_EQ(r.errorType, "InsufficientPermissions") << r.message;
    // Every account's registrations are listed to a superuser only.
    ASSERT_TRUE(admin->superuser());
    EXPECT_TRUE(registrations(*admin).empty());

    // Users with the right pair; each withdraws only their own.
    ASSERT_TRUE(mine->recvAddRegistration(peer, &r)) << r.message;
    ASSERT_TRUE(theirs->recvAddRegistration(peer, &r)) << r.message;
    ASSERT_TRUE(theirs->recvAddRegistration("only-theirs.invalid:8886", &r)) << r.message;
    EXPECT_FALSE(plain->recvRemoveRegistration(peer, &r));
    EXPECT_FALSE(mine->recvRemoveRegistration("only-theirs.invalid:8886", &r));
    ASSERT_TRUE(theirs->recvRemoveRegistration(peer, &r)) << r.message;
    // Fails although peer is still registered, because the remaining entry is the other account's.
    EXPECT_FALSE(theirs->recvRemoveRegistration(peer, &r));
    // Compared in order. Of the three entries made, partner's peer is gone, which leaves pairer's
    // peer and then partner's second address.
    EXPECT_EQ(registrations(*admin), (std::vector<std::string>{peer, "only-theirs.invalid:8886"}));
    ASSERT_TRUE(mine->sendAuthorizeReverseReceiver("receiver-key", &r)) << r.message;
    EXPECT_FALSE(plain->sendRevokeReverseReceiver("receiver-key", &r));
    EXPECT_FALSE(theirs->sendRevokeReverseReceiver("receiver-key", &r));

    // Entries are bounded in size and in number per user.
    EXPECT_FALSE(mine->recvAddRegistration(std::string(301, 'h') + ":8886", &r));
    EXPECT_FALSE(mine->sendAuthorizeReverseReceiver(std::string(4096, 'K'), &r));
    // Starts at 1 for the peer entry this account still holds. With a limit of 32, the loop adds
    // numbers 0 to 30 and is refused at 31, so added ends at 32. Without a limit it would stop
    // after 40 rounds at 41.
    int added = 1;
    for (int i = 0; i < 40 && mine->recvAddRegistration("peer-" + std::to_string(i) + ".invalid:8886", &r); ++i)
        ++added;
    EXPECT_EQ(added, 32);
    // The loop ends on the first refusal, so r still holds that refusal's message.
    EXPECT_NE(r.message.find("already has 32"), std::string::npos) << r.message;

    // Before a login the server tells nothing of its registrations.
    SharedApi stranger = server->connect();
    ASSERT_TRUE(stranger->getServerInfo(&r)) << r.message;
    // Shows that the receiver section is there before login, so the next check proves the list
    // itself is withheld and not the whole section.
    ASSERT_NE(r.returnValue.childByKey("receiver"), nullptr);
    EXPECT_EQ(r.returnValue.childByPath("receiver/registrations"), nullptr);
}

// The configuration as the administrator reads it back.
std::string configuration(HostilePeer& admin)
{
    // Joins the replies in a fixed order into one text, so that two readings can be compared with
    // a plain string comparison.
    std::string text;
    for (const char* command : {"getTransportRoutes", "getSandboxMappings", "getWranglers"})
        text += admin.exchange("{\"request\":\"" + std::string(command) + "\",\"parameters\":{}}") + "\n";
    // Takes just the address and the two bandwidth values from the server info, the settings that
    // the cases below try to change there. A stored rate of 1e308 would print as more than 300
    // digits.
    JsonReader info;
    if (info.parse(admin.exchange("{\"request\":\"getServerInfo\",\"parameters\":{}}"))) {
        std::string address;
        info.root()->child("return").get("serverExternalAddress", address);
        text += address + "\n";
        double rate = 0;
        bool active = false;
        info.root()->child("return").child("bandwidthLimits").get("incomingRateLimit", rate);
        info.root()->child("return").child("bandwidthLimits").get("incomingLimitActive", active);
        text += std::to_string(rate) + (active ? " on" : " off");
    }
    return text;
}

// Gives each root its own name, so the object really has count different keys: two roots in /d
// become {"r0":"/d","r1":"/d"}. The folder is inserted unescaped and must hold no quotes or
// backslashes.
std::string manyRoots(size_t count, const std::string& folder)
{
    std::string roots;
    for (size_t i = 0; i < count; ++i)
        roots += (i ? ",\"r" : "\"r") + std::to_string(i) + "\":\"" + folder + "\"";
    return "{" + roots + "}";
}

// Repeats one identical route count times, separated by commas; a count of 0 gives []. The prefix
// is inserted unescaped too.
std::string manyRoutes(size_t count, const std::string& prefix)
{
    std::string routes;
    for (size_t i = 0; i < count; ++i)
        routes += std::string(i ? "," : "") + "{\"prefix\":\"" + prefix + "\",\"transport\":\"tcp\"}";
    return "[" + routes + "]";
}

TEST(HostileConfig, OversizedOrMistypedSettingsAreRefusedAndChangeNothing)
{
    TempTree tree;
    tree.folder("data");
    auto server = startServing(tree.path("data"));
    HostilePeer admin(*server);
    ASSERT_TRUE(admin.logIn(adminUser().name, adminUser().password));
    JsonReader role;
    bool superuser = false;
    // The session must be a superuser's, so that the refusals below come from the values sent and
    // not from missing rights. The answer is read only once the reply has parsed.
    ASSERT_TRUE(role.parse(admin.exchange("{\"request\":\"superuser\",\"parameters\":{}}"))
                && role.root()->get("success", superuser) && superuser);
    const std::string folder = tree.path("data");
    // 1,048,576 letters, none of which needs escaping in JSON, so the requests stay well formed
    // and only the length is at issue.
    const std::string huge(1 << 20, 'n');
    struct Case {
        const char* name;
        std::string request;
        // A part of the error message that must appear in it, not the whole text.
        const char* expected;
    };
    // The boolean case also carries an acceptable rate of 500. If the server applied that before
    // refusing the other value, the configuration read afterwards would show it.
    const Case cases[] = {
        {"root name of 1 MB",
         "{\"request\":\"setSandboxMapping\",\"parameters\":{\"userName\":\"user\",\"sandboxRoots\":{\"" + huge
             + "\":\"" + folder + "\"}}}",
         "Invalid parameter \"sandboxRoots\""},
        {"20,000 roots", "{\"request\":\"setSandboxMapping\",\"parameters\":{\"userName\":\"user\",\"sandboxRoots\":"
                             + manyRoots(20000, folder) + "}}",
         "at most 256 roots"},
        {"100,000 routes",
         "{\"request\":\"setTransportRoutes\",\"parameters\":{\"routes\":" + manyRoutes(100000, "127.0.0.0/8") + "}}",
         "at most 1024 routes"},
        {"route prefix of 1 MB",
         "{\"request\":\"setTransportRoutes\",\"parameters\":{\"routes\":" + manyRoutes(1, huge) + "}}",
         "Invalid parameter \"routes\""},
        {"external address of 1 MB",
         "{\"request\":\"setExternalAddress\",\"parameters\":{\"externalAddress\":\"" + huge + "\"}}",
         "Invalid parameter \"externalAddress\""},
        {"rate of 1e308", "{\"request\":\"updateBandwidthLimits\",\"parameters\":{\"incomingRateLimit\":1e308}}",
         "Invalid parameter \"incomingRateLimit\""},
        {"integer for a boolean",
         "{\"request\":\"updateBandwidthLimits\",\"parameters\":{\"incomingLimitActive\":1,\"incomingRateLimit\":500}}",
         "Invalid parameter \"incomingLimitActive\": a boolean expected."},
        {"wrangler group name of 1 MB",
         "{\"request\":\"addWranglerAsync\",\"parameters\":{\"name\":\"" + huge + "\",\"isGroup\":true}}",
         "Invalid parameter \"name\""},
    };
    // Read once and never refreshed: every case is held against the same starting state, so a
    // change let through by one case also fails those after it.
    const std::string before = configuration(admin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = exchangeTwoSteps(admin, c.request);
        JsonReader reader;
        // Stops the whole test on an unreadable reply, and quotes at most 200 characters because a
        // reply may be very long.
        ASSERT_TRUE(reader.parse(reply)) << reply.substr(0, 200);
        // Starts at the value the check below rejects, so that passing depends on what is read
        // from the reply.
        bool success = true;
        std::string message;
        reader.root()->get("success", success);
        reader.root()->get("message", message);
        // Does not stop the test, so the message and the configuration are still checked when a
        // request was wrongly accepted.
        EXPECT_FALSE(success);
        EXPECT_NE(message.find(c.expected), std::string::npos) << message.substr(0, 200);
        // Compared whole, shown by size: a changed configuration may hold megabytes.
        const std::string after = configuration(admin);
        EXPECT_TRUE(after == before) << after.size() << " bytes read back, " << before.size() << " before";
    }
}

} // namespace
