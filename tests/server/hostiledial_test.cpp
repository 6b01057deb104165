// The reverse dial against senders of the test's own making: a receiver registered with a
// hostile sender gives it only a share of its dials at a rate, dials no other port, and a loop
// of pairing changes does not turn the receiver into a dialler of anyone's choosing.
#include "fakesender.h"
#include "hostilepeer.h"
#include "transfertestpair.h"

#include "support/standinserver.h"

#include "apiclient/API.h"
#include "arch/JsonWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace zx::velmorant;
using namespace transfer_test;
using test_support::StandInUser;

namespace {

using Clock = std::chrono::steady_clock;

// The receiver's bounds for one registration, as the server keeps them.
constexpr size_t kDialShare = 8;
constexpr size_t kDialBurst = 8;
constexpr double kDialsPerSecond = 4;

bool eventually(const std::function<bool()>& done, int timeoutMs = 20000)
{
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A second account on the receiver that may pair servers (the admin account is the other).
StandInUser pairingUser()
{
    return {"pairer", "pairer-Pa55word", false, false, true, uint64_t(1) << 58};
}

PairOptions reverseDialWithPairer()
{
    PairOptions options;
    options.reverseDial = true;
    options.receiverUsers = {test_support::adminUser(), test_support::plainUser(), pairingUser()};
    return options;
}

SharedApi logInAs(const test_support::StandInServer& server, const StandInUser& user)
{
    SharedApi api = server.connect();
    APIResponse response;
    EXPECT_TRUE(api->login(user.name, user.password, &response)) << response.message;
    return api;
}

TEST(HostileDial, AnotherAccountsReverseDialIsServedWhileOneSenderAsksForEveryDial)
{
    TransferPair pair(reverseDialWithPairer());
    ASSERT_TRUE(pair.ready());
    FakeSender hostile({16, 0, FakeSender::DataPort::Hold});
    ASSERT_TRUE(hostile.ready());
    SharedApi pairer = logInAs(pair.receiver(), pairingUser());
    APIResponse response;
    ASSERT_TRUE(pairer->recvAddRegistration(hostile.address(), &response)) << response.message;
    // The hostile sender asks for sixteen dials in every answer and never says a word on them.
    ASSERT_TRUE(eventually([&] { return hostile.dials() >= kDialShare; }));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LE(hostile.openDials(), kDialShare);

    writeFile(pair.senderRoot() + "/mine.bin", 100000, 4);
    TransferRequest request;
    FileSrcData source;
    source.src = RemotePath("/data/mine.bin");
    (*request.mappings)[RemotePath("/data/mine.bin")] = source;
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    EXPECT_EQ(pair.waitForEnd(id, 90000), "complete");

    // Dialled connections that never log in are ended, and the sender's share is dialled anew.
    const size_t before = hostile.dials();
    EXPECT_TRUE(eventually([&] { return hostile.dials() > before; }, 30000));
    EXPECT_LE(hostile.openDials(), kDialShare);
}

TEST(HostileDial, AHostileSenderGetsDialsAtTheRegistrationsRateAndOnlyToItsDataPort)
{
    TransferPair pair(reverseDialWithPairer());
    ASSERT_TRUE(pair.ready());
    // A bystander the hostile sender names in its dial requests instead of its own data port.
    FakeSender bystander({0, 0, FakeSender::DataPort::Close});
    FakeSender elsewhere({16, bystander.dataPort(), FakeSender::DataPort::Close});
    FakeSender hostile({16, 0, FakeSender::DataPort::Close});
    ASSERT_TRUE(bystander.ready() && elsewhere.ready() && hostile.ready());
    SharedApi pairer = logInAs(pair.receiver(), pairingUser());
    APIResponse response;
    ASSERT_TRUE(pairer->recvAddRegistration(elsewhere.address(), &response)) << response.message;
    ASSERT_TRUE(pairer->recvAddRegistration(hostile.address(), &response)) << response.message;

    // Its dials end at once, so only the rate holds them back.
    ASSERT_TRUE(eventually([&] { return hostile.dials() >= 1; }));
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const size_t dials = hostile.dials();
    const double seconds = secondsSince(start);
    RecordProperty("dialsPerSecond", std::to_string(static_cast<double>(dials) / seconds));
    // Generous: twice what the rate allows in the window, and never hundreds a second.
    EXPECT_LE(static_cast<double>(dials), 2 * (kDialBurst + kDialsPerSecond * (seconds + 1)))
        << dials << " dials in " << seconds << " s";
    EXPECT_GE(elsewhere.registrations(), 1u);
    EXPECT_EQ(bystander.dials(), 0u) << "a dial request named a port the registration did not";
}

TEST(HostileDial, AddingAndRemovingARegistrationInALoopDialsItsAddressRarely)
{
    TransferPair pair(reverseDialWithPairer());
    ASSERT_TRUE(pair.ready());
    // Anyone's port: it takes each connection and closes it.
    FakeSender victim({0, 0, FakeSender::DataPort::Close});
    ASSERT_TRUE(victim.ready());
    const std::string target = "127.0.0.1:" + std::to_string(victim.dataPort());
    SharedApi pairer = logInAs(pair.receiver(), pairingUser());
    size_t refused = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 200; ++i) {
        APIResponse response;
        if (!pairer->recvAddRegistration(target, &response))
            ++refused;
        if (!pairer->recvRemoveRegistration(target, &response))
            ++refused;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double seconds = secondsSince(start);
    RecordProperty("dialsPerSecond", std::to_string(static_cast<double>(victim.dials()) / seconds));
    EXPECT_GT(refused, 0u) << "400 pairing changes were all taken";
    // A growing pause per address, whatever the pairing changes: a handful of dials, not hundreds.
    EXPECT_LE(victim.dials(), 2 * (2 + seconds / 1.0)) << victim.dials() << " dials in " << seconds << " s";
}

// Answering a registration challenge costs a signature: one per connection, a few a second
// from one address.
TEST(HostileDial, RegistrationChallengesAreOnePerConnectionAndRationedPerAddress)
{
    test_support::StandInServer sender;
    std::string error;
    ASSERT_TRUE(sender.start(&error)) << error;
    JsonWriter writer;
    writer.StartObject();
    writer.Key("request");
    writer.String("send.reverseChallenge");
    writer.Key("parameters");
    writer.StartObject();
    writer.Key("nonce");
    writer.String("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY=");
    writer.EndObject();
    writer.EndObject();
    const std::string challenge = writer.getString();
    auto answered = [](const std::string& reply) { return reply.find("\"signature\"") != std::string::npos; };

    HostilePeer peer(sender);
    ASSERT_TRUE(peer.open());
    const std::string first = peer.exchange(challenge);
    EXPECT_TRUE(answered(first)) << first;
    const std::string second = peer.exchange(challenge);
    EXPECT_FALSE(answered(second)) << second;

    size_t signatures = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 100; ++i) {
        HostilePeer fresh(sender);
        if (fresh.open() && answered(fresh.exchange(challenge)))
            ++signatures;
    }
    const double seconds = secondsSince(start);
    RecordProperty("signaturesPerSecond", std::to_string(static_cast<double>(signatures) / seconds));
    EXPECT_LE(static_cast<double>(signatures), 2 * (10 + 2 * (seconds + 1))) << signatures << " in " << seconds << " s";
}

} // namespace
