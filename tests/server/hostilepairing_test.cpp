// What an ordinary account may leave in the server's lasting state through sync folders, and
// what it learns of other accounts' registrations.
#include "fstestsupport.h"

#include "support/standinserver.h"

#include "apiclient/API.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace zx::velmorant;
using namespace fs_test;
using test_support::adminUser;
using test_support::plainUser;
using test_support::StandInOptions;
using test_support::StandInUser;

namespace {

std::string userIdOf(API& api)
{
    APIResponse response;
    EXPECT_TRUE(api.getServerInfo(&response));
    return std::string(response.returnValue.child("user").child("userId").asString());
}

// A set makes the comparison independent of the order in which the server lists the addresses.
std::set<std::string> registrationsSeenBy(API& api)
{
    APIResponse response;
    EXPECT_TRUE(api.getServerInfo(&response)) << response.message;
    std::set<std::string> seen;
    const qv::JsonNode* list = response.returnValue.childByPath("receiver/registrations");
    // Without a list in the reply the loop does not run, and the result is an empty set.
    for (uint64_t i = 0; list && i < list->size(); ++i) {
        std::string address;
        list->childAt(i).get("address", address);
        seen.insert(address);
    }
    return seen;
}

TEST(HostilePairing, SyncFolderRegistrationsAreCappedPerAccountAndInLength)
{
    TempTree tree;
    tree.folder("data/watched");
    auto server = startServing(tree.path("data"));
    SharedApi user = logIn(*server, plainUser());
    const std::string id = userIdOf(*user);
    APIResponse r;

    // Each field within its length: a 4 MB description, path or name is refused.
    const std::string huge(4u << 20, 'x');
    // The oversized text moves from description to path to another field, so each is tested while
    // the rest stay short.
    EXPECT_FALSE(user->registerSyncFolder(id, "user", "/data/watched/", "uid", "rid", "ann", "/r/", huge, 0, nullptr,
                                          nullptr, &r));
    // The field's name in the message shows that length was the reason for the refusal.
    EXPECT_NE(r.message.find("\"description\""), std::string::npos) << r.message;
    EXPECT_FALSE(user->registerSyncFolder(id, "user", "/data/watched/", "uid", "rid", "ann", "/r/" + huge, "", 0,
                                          nullptr, nullptr, &r));
    EXPECT_FALSE(user->registerSyncFolder(id, "user", "/data/watched/", huge, "rid", "ann", "/r/", "", 0, nullptr,
                                          nullptr, &r));
    // This accepted registration, "/r/0", is the first of those counted below and is the one made
    // again later.
    ASSERT_TRUE(user->registerSyncFolder(id, "user", "/data/watched/", "uid", "rid", "ann", "/r/0",
                                         std::string(1000, 'd'), 0, nullptr, nullptr, &r))
        << r.message;
    // Updates need the limit as well, or a short registration could be enlarged afterwards.
    const std::string longDescription(4096, 'd');
    EXPECT_FALSE(user->updateSyncFolder(id, "/data/watched/", "uid", "rid", "/r/0", nullptr, nullptr, nullptr,
                                        &longDescription, nullptr, &r));

    // So many per account; the next is refused, a registration made again still replaces its own.
    size_t registered = 1;
    // The count equals i only while every attempt has succeeded. If i = 150 is refused, the count
    // stays 150, i becomes 151 and the loop ends, leaving the refusal in r for the message check
    // below.
    for (int i = 1; i < 400 && registered == static_cast<size_t>(i); ++i) {
        if (user->registerSyncFolder(id, "user", "/data/watched/", "uid", "rid", "ann", "/r/" + std::to_string(i), "",
                                     0, nullptr, nullptr, &r))
            ++registered;
    }
    EXPECT_LT(registered, 400u);
    EXPECT_GE(registered, 100u) << "a real user's watch folders must fit";
    EXPECT_NE(r.message.find("remove one first"), std::string::npos) << r.message;
    // Same account, folder and path as the first one, with a new description: it needs no free
    // place, so it must succeed at the limit.
    EXPECT_TRUE(user->registerSyncFolder(id, "user", "/data/watched/", "uid", "rid", "ann", "/r/0", "again", 0,
                                         nullptr, nullptr, &r))
        << r.message;
    // Another account is not held back by this one's.
    SharedApi admin = logIn(*server, adminUser());
    // The same folder and path under another account id count separately.
    EXPECT_TRUE(admin->registerSyncFolder(userIdOf(*admin), "admin", "/data/watched/", "uid", "rid", "ann", "/r/0", "",
                                          0, nullptr, nullptr, &r))
        << r.message;
}

TEST(HostilePairing, AnAccountSeesOnlyItsOwnRegistrationsUnlessSuperuser)
{
    TempTree tree;
    tree.folder("data");
    const StandInUser pairer {"pairer", "pairer-Pa55word", false, false, true, uint64_t(1) << 58};
    StandInOptions options;
    options.users = {adminUser(), plainUser(), pairer};
    auto server = startServing(tree.path("data"), options);
    SharedApi admin = logIn(*server, adminUser());
    SharedApi other = logIn(*server, pairer);
    SharedApi plain = logIn(*server, plainUser());
    // Addresses nobody listens on: the registrations only have to be listed.
    const std::string adminsAddress = "127.0.0.1:9";
    // The addresses differ, so each set shows whose registration was listed.
    const std::string othersAddress = "127.0.0.1:11";
    APIResponse r;
    ASSERT_TRUE(admin->recvAddRegistration(adminsAddress, &r)) << r.message;
    ASSERT_TRUE(other->recvAddRegistration(othersAddress, &r)) << r.message;

    // Being an admin account is not enough: before superuser() it sees just its own entry.
    EXPECT_EQ(registrationsSeenBy(*admin), std::set<std::string>{adminsAddress});
    EXPECT_EQ(registrationsSeenBy(*other), std::set<std::string>{othersAddress});
    // This account registered nothing, so any address here would belong to someone else.
    EXPECT_TRUE(registrationsSeenBy(*plain).empty());
    // Has to follow the checks above, because it widens what this login sees.
    ASSERT_TRUE(admin->superuser());
    EXPECT_EQ(registrationsSeenBy(*admin), (std::set<std::string>{adminsAddress, othersAddress}));
}

} // namespace
