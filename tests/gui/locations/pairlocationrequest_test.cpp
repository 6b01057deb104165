#include "core/locations/pairlocationrequest.h"

#include "core/locations/locationmodel.h"
#include "core/locations/pairingonrequest.h"

#include "support/logcapture.h"
#include "support/standinserver.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using test_support::StandInOptions;
using test_support::StandInServer;

// The name carries the port, so log lines can be matched to one server. With verify set, the
// server's own certificate is pinned as the expected identity; without it, mHostIdentity keeps its
// default.
Location serverLocation(const StandInServer& server, bool verify)
{
    Location location;
    location.mName = QStringLiteral("server-%1").arg(server.port());
    location.mAddress = QString::fromStdString(server.address());
    location.mApiControlPort = server.port();
    const test_support::StandInUser& admin = test_support::adminUser();
    location.mLogin = LoginCredentials(false, admin.name, "", PrivateString::encryptString(admin.password));
    location.mVerifyHostIdentity = verify;
    if (verify)
        location.mHostIdentity = QString::fromStdString(server.certificatePem());
    return location;
}

// The addresses the server registers with, from its server information (its users' view).
std::vector<std::string> registrations(const StandInServer& server)
{
    zx::velmorant::SharedApi api = server.connect();
    zx::velmorant::APIResponse response;
    std::vector<std::string> addresses;
    // A failed login or query gives a one-element list, not an empty one, so a test that expects
    // no registrations cannot pass because the server did not answer.
    if (!api->login(test_support::adminUser().name, test_support::adminUser().password) || !api->getServerInfo(&response))
        return {"(no server information)"};
    const qv::JsonNode* list = response.returnValue.childByPath("receiver/registrations");
    // A null list, when the node is absent, counts as no registrations.
    for (uint64_t i = 0; list && i < list->size(); ++i) {
        std::string address;
        list->childAt(i).get("address", address);
        addresses.push_back(address);
    }
    api->disconnect();
    return addresses;
}

// Asks without logging in, unlike registrations(). The result is empty if the query fails.
std::string publicKey(const StandInServer& server)
{
    zx::velmorant::SharedApi api = server.connect();
    zx::velmorant::APIResponse response;
    std::string key;
    if (api->getServerInfo(&response))
        response.returnValue.get("publicKey", key);
    api->disconnect();
    return key;
}

// Whether a file of the server's state folder mentions the text (its stored configuration).
bool stateMentions(const StandInServer& server, const std::string& text)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server.stateDir())) {
        if (!entry.is_regular_file())
            continue;
        // The whole file is read before searching, so a text that spans several lines is found
        // too.
        std::ifstream file(entry.path());
        std::stringstream content;
        content << file.rdbuf();
        if (content.str().find(text) != std::string::npos)
            return true;
    }
    return false;
}

class Pairing : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on both
        // servers being up.
        ASSERT_TRUE(mLocal.start(&error)) << error;
        StandInOptions remote;
        remote.address = "127.0.0.2";
        mRemote = std::make_unique<StandInServer>(remote);
        ASSERT_TRUE(mRemote->start(&error)) << error;
        mLocalLocation = serverLocation(mLocal, false);
        // serverLocation() leaves mId alone, so the local server's id is set here.
        mLocalLocation.mId = Location::sLocalId;
    }

    // Returns -1 if the request would not start, -2 if it did not complete within 30 seconds, and
    // otherwise the first argument of its completed signal.
    int run(const Location& remote, PairLocationRequest::Operation operation)
    {
        std::shared_ptr<PairLocationRequest> request(new PairLocationRequest(mLocalLocation, remote, operation),
                                                     AsyncAPIRequest::Deleter());
        // The spy has to be connected before the start, or an early completion would go
        // unrecorded.
        QSignalSpy completed(request.get(), &AsyncAPIRequest::completed);
        if (!request->startOnce())
            return -1;
        if (!completed.wait(30000))
            return -2;
        return completed.at(0).at(0).toInt();
    }

    StandInServer mLocal;
    std::unique_ptr<StandInServer> mRemote;
    Location mLocalLocation;
};

TEST_F(Pairing, PinnedRemoteIsAuthorisedAndRegisteredThenUnpaired)
{
    LogCapture log;
    const Location remote = serverLocation(*mRemote, true);
    EXPECT_EQ(run(remote, PairLocationRequest::Pair), AsyncAPIRequest::Success);
    const std::string hostPort = "127.0.0.2:" + std::to_string(mRemote->port());
    EXPECT_EQ(registrations(mLocal), std::vector<std::string>{hostPort});
    // The local server's public key in the remote's stored files shows the authorisation, the
    // remote's half of the pairing; the registration above is the local half.
    EXPECT_TRUE(stateMentions(*mRemote, publicKey(mLocal)));
    EXPECT_TRUE(log.hasLineStartingWith("Paired with " + remote.mName.toStdString()));

    EXPECT_EQ(run(remote, PairLocationRequest::Unpair), AsyncAPIRequest::Success);
    EXPECT_TRUE(registrations(mLocal).empty());
    EXPECT_FALSE(stateMentions(*mRemote, publicKey(mLocal)));
}

// Declining to pair still completes with Success, so the completion code alone proves nothing
// here; the empty registrations and the log line do.
TEST_F(Pairing, OwnServerAndUncheckedServerAreNotPaired)
{
    LogCapture log;
    Location self = serverLocation(mLocal, false); // the same public key
    EXPECT_EQ(run(self, PairLocationRequest::Pair), AsyncAPIRequest::Success);
    EXPECT_TRUE(registrations(mLocal).empty());

    // Refused before anything is sent to it.
    Location unchecked = serverLocation(*mRemote, false);
    unchecked.mAddress = QStringLiteral("192.0.2.10");
    EXPECT_EQ(run(unchecked, PairLocationRequest::Pair), AsyncAPIRequest::Success);
    EXPECT_TRUE(registrations(mLocal).empty());
    EXPECT_TRUE(log.hasLineStartingWith("Not pairing with " + unchecked.mName.toStdString()
                                        + ": its server identity is not checked"));
}

// A loopback address is this machine itself: no identity to check there.
TEST(PairingTrust, LoopbackOrPinnedServersAreChecked)
{
    const struct {
        const char* address;
        bool verify;
        bool checked;
    } cases[] = {{"127.0.0.1", false, true},   {"127.0.0.3", false, true},     {"192.0.2.10", false, false},
                 {"192.0.2.10", true, true},   {"server.example", false, false}, {"", false, false}};
    for (const auto& c : cases) {
        Location location;
        location.mAddress = QString::fromLatin1(c.address);
        location.mVerifyHostIdentity = c.verify;
        EXPECT_EQ(PairLocationRequest::identityChecked(location), c.checked) << c.address << " " << c.verify;
    }
}

// The user's "pair again": the status line says it paired, or why it could not.
TEST_F(Pairing, PairingAgainOnRequestSaysWhatCameOfIt)
{
    LocationModel model;
    model.replaceLocation(mLocalLocation);
    model.appendLocation(serverLocation(*mRemote, false)); // plain, on a loopback address
    // The remote was appended last, so it is in the last row.
    const Location* remote = model.locationAt(model.rowCount() - 1);
    const Location::ID id = remote->mId;
    const QString name = remote->mName;
    PairingOnRequest pairing(&model);
    QSignalSpy said(&pairing, &PairingOnRequest::statusMessage);
    QSignalSpy errors(&pairing, &PairingOnRequest::statusError);
    const auto lastOf = [](const QSignalSpy& spy) {
        return spy.isEmpty() ? QString() : spy.last().at(0).value<StatusMessage>().text;
    };

    model.requestPairing(id);
    // Either outcome ends the wait, so an error shows up at once instead of after the full
    // timeout.
    ASSERT_TRUE(waitFor([&] { return lastOf(said).startsWith("Paired with '" + name + "' again") || !errors.isEmpty(); }))
        << lastOf(said).toStdString();
    EXPECT_TRUE(errors.isEmpty()) << lastOf(errors).toStdString();
    EXPECT_EQ(registrations(mLocal), std::vector<std::string>{"127.0.0.2:" + std::to_string(mRemote->port())});

    // Only the remote stops. No error has been recorded up to here, so the first one the spy sees
    // belongs to the second request.
    mRemote->stop();
    model.requestPairing(id);
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }));
    EXPECT_TRUE(lastOf(errors).startsWith("Could not pair with '" + name + "': it is not reachable"))
        << lastOf(errors).toStdString();
}

TEST_F(Pairing, UnpairingAnUnreachableRemoteStillRemovesTheRegistration)
{
    // The default port is written out: "host:8886".
    zx::velmorant::SharedApi api = mLocal.connect();
    ASSERT_TRUE(api->login(test_support::adminUser().name, test_support::adminUser().password));
    // The registration is entered directly at the local server, so there is something to remove
    // without any pairing before it.
    ASSERT_TRUE(api->recvAddRegistration("127.0.0.3:8886"));
    api->disconnect();

    LogCapture log;
    Location gone = serverLocation(*mRemote, true);
    // Address and port are redirected to match the registration made above; the test relies on
    // nothing answering there.
    gone.mAddress = QStringLiteral("127.0.0.3");
    gone.mApiControlPort = 8886;
    EXPECT_EQ(run(gone, PairLocationRequest::Unpair), AsyncAPIRequest::Success);
    EXPECT_TRUE(registrations(mLocal).empty());
    // Both lines are expected: the unreachable remote is reported, and the unpairing still goes on
    // to its end.
    EXPECT_TRUE(log.hasLineStartingWith("Unpairing from " + gone.mName.toStdString() + ": it is not reachable"));
    EXPECT_TRUE(log.hasLineStartingWith("Unpaired from " + gone.mName.toStdString()));
}

} // namespace
