// The link requests against stand-in servers: listing, deleting, updating and creating links, and
// what a download link made by the client lets its holder do.
#include "core/links/createdownloadlinkrequest.h"
#include "core/links/createuploadlinkrequest.h"
#include "core/links/deletelinksrequest.h"
#include "core/links/getlinksrequest.h"
#include "core/links/updatelinkrequest.h"
#include "core/values/privatestring.h"

#include "support/standinserver.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <fstream>
#include <regex>

namespace {

using test_support::StandInOptions;
using test_support::StandInServer;
using zx::velmorant::APIResponse;
using zx::velmorant::CertificateCheck;
using zx::velmorant::SharedApi;

// An upper bound for one request, in milliseconds. The waits end as soon as the signal arrives, so
// a large value costs time in failing tests only.
constexpr int kWaitMs = 60000;
// Three groups of letters, 6 to 9, 4 to 6 and 6 to 9 long, joined by a dot or a hyphen. The
// unknown tokens used further down, such as NOSUCHONE-TOKENX-NOTHEREXX with 9, 6 and 9 letters,
// have this form too, so they are wrong by being unknown and not by their shape.
const std::regex kTokenForm("^[A-Z]{6,9}[.\\-][A-Z]{4,6}[.\\-][A-Z]{6,9}$", std::regex::icase);

// Gives each test its own data directory and, once startServer() has been called, a server that
// offers it as "/data". The helpers use mServer without checking it, so a test has to start the
// server before it calls them. Requests act as the plain user; linkLogin() opens sessions that
// hold nothing but a link's token.
class LinkRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mData.isValid());
        // The sizes are chosen to be told apart in totals: 10 bytes for the first file, 20 for the
        // second and 30 for both.
        writeFile("a.txt", std::string(10, 'a'));
        writeFile("b.txt", std::string(20, 'b'));
        writeFile("private.txt", "not shared");
        std::filesystem::create_directory(mData.filePath("folder").toStdString());
    }

    void writeFile(const QString& name, const std::string& content)
    {
        std::ofstream(mData.filePath(name).toStdString()) << content;
    }

    // Every command is logged (level 4), so that a test can tell which commands were sent.
    void startServer(std::vector<std::string> arguments = {})
    {
        StandInOptions options;
        options.logLevel = 4;
        // The directory becomes the root named "data", which is why the tests write paths such as
        // "/data/a.txt" for a file created as "a.txt".
        options.extraArguments = {"--root", "data=" + mData.path().toStdString()};
        options.extraArguments.insert(options.extraArguments.end(), arguments.begin(), arguments.end());
        // A second call within a test replaces the server, and with it the port and the log that
        // the helpers read. Requests made afterwards go to the new one.
        mServer = std::make_unique<StandInServer>(options);
        std::string error;
        // A fatal assertion leaves only the function it stands in, so after a failed start the
        // test body still goes on.
        ASSERT_TRUE(mServer->start(&error)) << error;
    }

    bool commandSent(const std::string& command) const
    {
        // The words around the name are part of the search, so a command is not mistaken for a
        // longer one that begins or ends the same way.
        return mServer->logText().find("Command " + command + " from") != std::string::npos;
    }

    LoginCredentials owner() const
    {
        const test_support::StandInUser& user = test_support::plainUser();
        return LoginCredentials(false, user.name, "", PrivateString::encryptString(user.password));
    }

    // A fatal assertion can stand only in a function that returns void, so this one takes the
    // request by reference and leaves its results to be read by the caller.
    template <typename Request>
    void runToEnd(Request& request)
    {
        // The spy is connected before the start, so that it cannot miss the signal. Its wait()
        // runs an event loop until the signal comes or the time is up. Completion says nothing
        // about success; callers look at mError.
        QSignalSpy completed(&request, &AsyncAPIRequest::completed);
        ASSERT_TRUE(request.startOnce());
        ASSERT_TRUE(completed.wait(kWaitMs));
    }

    std::shared_ptr<CreateDownloadLinkRequest> newDownloadLink(std::map<std::string, std::string> files)
    {
        // The requests come with a deleter of their own, so the pointer is built from new and that
        // deleter; std::make_shared has no place for one.
        std::shared_ptr<CreateDownloadLinkRequest> request(
            new CreateDownloadLinkRequest(mServer->address(), mServer->port(), owner(), "", CertificateCheck::Skip),
            AsyncAPIRequest::Deleter());
        // The key is the path on the server, the value the name the file gets in the package.
        request->mFileMappings = std::move(files);
        request->mLinkAddress = "files.example.test";
        return request;
    }

    // Checks for an error but returns the request in either case, because the tests read the
    // token, the totals and the web link from it.
    std::shared_ptr<CreateDownloadLinkRequest> createDownloadLink(std::map<std::string, std::string> files)
    {
        auto request = newDownloadLink(std::move(files));
        runToEnd(*request);
        EXPECT_TRUE(request->mError.isEmpty()) << request->mError.toStdString();
        return request;
    }

    std::string createSharedFolder()
    {
        std::shared_ptr<CreateUploadLinkRequest> request(
            new CreateUploadLinkRequest(mServer->address(), mServer->port(), owner(), "", CertificateCheck::Skip),
            AsyncAPIRequest::Deleter());
        request->mPath = "/data/folder";
        // The listing test expects exactly this mask to come back from the server, so the two
        // places have to change together.
        request->mPermissions = 0x20000006;
        request->mLinkAddress = "files.example.test";
        request->mDescription = "drop box";
        runToEnd(*request);
        EXPECT_TRUE(request->mError.isEmpty()) << request->mError.toStdString();
        return request->mToken.toStdString();
    }

    // What one listing request reported: the arguments of each linksAvailable signal, and how
    // often finished came within the wait.
    struct Listing {
        QList<QList<QVariant>> available;
        int finished = 0;
    };

    Listing list(LinkType type)
    {
        // The number 77 has no meaning to the server; it is the caller's id and has to come back
        // in the finished signal together with the type.
        auto request = makeGetLinksRequest(77, type, mServer->address(), mServer->port(), owner(), "",
                                           CertificateCheck::Skip);
        QSignalSpy available(request.get(), &GetLinksRequest::linksAvailable);
        QSignalSpy finished(request.get(), &GetLinksRequest::finished);
        EXPECT_TRUE(request->startOnce());
        // Waiting for finished is enough, because the links are reported before it: a request with
        // links has sent linksAvailable by then, and one without links sends finished alone.
        EXPECT_TRUE(finished.wait(kWaitMs));
        EXPECT_EQ(finished.at(0).at(0).value<IdType>(), 77u);
        EXPECT_EQ(finished.at(0).at(1).value<LinkType>(), type);
        // The recorded arguments are copied out of the spy, so they remain usable after the spies
        // and the request are gone.
        return {available, int(finished.count())};
    }

    SharedLinksRef links(LinkType type)
    {
        const Listing listing = list(type);
        // Anything but exactly one report gives an empty list and not a null pointer. Callers can
        // therefore use size() or at() directly; at(0) on an empty list throws, which the test
        // framework reports as a failure.
        if (listing.available.size() != 1)
            return std::make_shared<std::vector<std::shared_ptr<SharedLinkInfo>>>();
        // The links are the fifth argument of the signal. The arguments are read by position, so a
        // change to the signal's parameters has to be carried over here and to the tests that read
        // it themselves.
        return listing.available.at(0).at(4).value<SharedLinksRef>();
    }

    // A session logged in with a link's token; the login's answer in *response.
    SharedApi linkLogin(const QString& token, const std::string* password, APIResponse* response)
    {
        SharedApi api = mServer->connect();
        // A null password means that no passphrase is offered. The session is returned even if the
        // login was refused, so the caller has to look at the response before using it.
        api->loginWithToken(token.toStdString(), password, nullptr, response);
        return api;
    }

    // Declared before the server and therefore destroyed after it, so the directory still exists
    // while the server shuts down.
    QTemporaryDir mData;
    std::unique_ptr<StandInServer> mServer;
};

TEST_F(LinkRequests, AServerWithoutLinksReportsOnlyFinished)
{
    startServer();
    for (LinkType type : {LinkType::DownloadLink, LinkType::SharedFolder}) {
        // Having no links is not reported as an empty list: linksAvailable stays away and finished
        // is the one signal that ends the wait.
        const Listing listing = list(type);
        EXPECT_TRUE(listing.available.isEmpty());
        EXPECT_EQ(listing.finished, 1);
    }
}

TEST_F(LinkRequests, DownloadLinksAreListedWithTheirManifestTotals)
{
    startServer();
    const auto one = createDownloadLink({{"/data/a.txt", "a.txt"}});
    const auto two = createDownloadLink({{"/data/a.txt", "a.txt"}, {"/data/b.txt", "b.txt"}});
    EXPECT_EQ(two->mTotalFiles, 2u);
    EXPECT_EQ(two->mTotalSize, 30u);
    for (const auto& made : {one, two})
        EXPECT_TRUE(std::regex_match(made->mToken.toStdString(), kTokenForm)) << made->mToken.toStdString();
    // Without web sharing on the server, no web link is minted.
    EXPECT_TRUE(one->mServerWebShareUrl.empty());
    EXPECT_TRUE(one->mWebLinkId.isEmpty());
    // Looking into the server's log shows that the command was not sent at all; an empty id alone
    // could also come from a refused one.
    EXPECT_FALSE(commandSent("send.mintWebLink"));

    const Listing listing = list(LinkType::DownloadLink);
    ASSERT_EQ(listing.available.size(), 1);
    // By position: 2 is the server's address with its port, 3 the API version, 4 the list of
    // links, and 5 a text that is empty here.
    const QList<QVariant>& signal = listing.available.at(0);
    EXPECT_EQ(signal.at(2).toString(), QStringLiteral("127.0.0.1:%1").arg(mServer->port()));
    EXPECT_EQ(signal.at(3).toInt(), 70);
    EXPECT_TRUE(signal.at(5).toString().isEmpty());
    const SharedLinksRef found = signal.at(4).value<SharedLinksRef>();
    ASSERT_EQ(found->size(), 2u);
    // Sorted by token, so the test does not rely on the order in which the server lists the links.
    // at() throws if a token is not there.
    std::map<std::string, std::shared_ptr<SharedLinkInfo>> byToken;
    for (const auto& link : *found)
        byToken[link->token] = link;
    const SharedLinkInfo& first = *byToken.at(one->mToken.toStdString());
    const SharedLinkInfo& second = *byToken.at(two->mToken.toStdString());
    // The totals are compared with those of the files written in SetUp(): 10 bytes for one file,
    // 10 + 20 = 30 for two.
    EXPECT_EQ(first.totalFiles, 1u);
    EXPECT_EQ(first.totalSize, 10u);
    EXPECT_EQ(second.totalFiles, 2u);
    EXPECT_EQ(second.totalSize, 30u);
    // No time limit: the server lists a null expiry and a null limit.
    EXPECT_EQ(first.expiryTime, 0u);
    EXPECT_EQ(first.downloadLimit, 0u);
    EXPECT_TRUE(first.isValid());
    EXPECT_EQ(first.type, LinkType::DownloadLink);
    EXPECT_EQ(first.owner, test_support::plainUser().name);
    EXPECT_EQ(first.userData.at("linkAddress"), "files.example.test");
}

TEST_F(LinkRequests, SharedFoldersAreListedWithoutAskingForManifests)
{
    startServer();
    const std::string token = createSharedFolder();
    ASSERT_TRUE(std::regex_match(token, kTokenForm)) << token;
    const SharedLinksRef found = links(LinkType::SharedFolder);
    ASSERT_EQ(found->size(), 1u);
    const SharedLinkInfo& folder = *found->at(0);
    EXPECT_EQ(folder.type, LinkType::SharedFolder);
    EXPECT_EQ(folder.path, "/data/folder");
    EXPECT_EQ(folder.permissions, 0x20000006u);
    EXPECT_EQ(folder.description, "drop box");
    EXPECT_EQ(folder.userData.at("linkAddress"), "files.example.test");
    EXPECT_EQ(folder.totalFiles, 0u);
    EXPECT_EQ(folder.totalSize, 0u);
    // Totals belong to a manifest, which a shared folder does not have. They stay 0, and the log
    // confirms that the request did not ask the server for them.
    EXPECT_FALSE(commandSent("send.getManifest"));
    // The two types are listed apart: the folder must not turn up among the download links.
    EXPECT_TRUE(links(LinkType::DownloadLink)->empty());
}

TEST_F(LinkRequests, DeletingReportsEachTokenTheServerDeleted)
{
    startServer();
    const std::string first = createDownloadLink({{"/data/a.txt", "a.txt"}})->mToken.toStdString();
    const std::string third = createDownloadLink({{"/data/b.txt", "b.txt"}})->mToken.toStdString();
    const Location::ID location = QUuid::createUuid();
    auto request = makeDeleteLinksRequest(5, LinkType::DownloadLink, mServer->address(), mServer->port(), owner(), "",
                                          CertificateCheck::Skip, location);
    // The unknown token stands between two real ones, so the test fails if a refused deletion ends
    // the request early.
    request->mTokens = {first, "NOSUCHONE-TOKENX-NOTHEREXX", third};
    QSignalSpy removed(request.get(), &DeleteLinksRequest::linkRemoved);
    QSignalSpy finished(request.get(), &DeleteLinksRequest::finished);
    ASSERT_TRUE(request->startOnce());
    ASSERT_TRUE(finished.wait(kWaitMs));
    // The unknown token is not reported as removed, which leaves two signals in the order of the
    // tokens. Their arguments are the caller's id at 0, the token at 2 and the location at 3.
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed.at(0).at(2).value<std::string>(), first);
    EXPECT_EQ(removed.at(1).at(2).value<std::string>(), third);
    EXPECT_EQ(removed.at(1).at(3).value<Location::ID>(), location);
    EXPECT_EQ(removed.at(1).at(0).value<IdType>(), 5u);
    // Asks the server again, since the signals alone would not prove that the links are gone.
    EXPECT_TRUE(links(LinkType::DownloadLink)->empty());
}

TEST_F(LinkRequests, UpdatesSendOnlyWhatChangedAndNameTheirFailures)
{
    startServer();
    const std::string token = createDownloadLink({{"/data/a.txt", "a.txt"}})->mToken.toStdString();
    const std::string folder = createSharedFolder();
    // The field reported says whether linkUpdated must arrive, and error is the text it then
    // carries, empty for a successful update.
    struct Case {
        const char* name;
        LinkType type;
        std::string token;
        bool changeExpiry;
        bool changeDescription;
        bool reported;
        QString error;
    };
    // The row without a change has to stay first. Its check searches the whole log of this server
    // for the update command, and the later rows do send it.
    const Case cases[] = {
        {"nothing to change", LinkType::DownloadLink, token, false, false, false, QString()},
        {"description", LinkType::DownloadLink, token, false, true, true, QString()},
        {"expiry of a folder", LinkType::SharedFolder, folder, true, false, true, QString()},
        {"unknown link", LinkType::DownloadLink, "NOSUCHONE-TOKENX-NOTHEREXX", true, false, true,
         QStringLiteral("Failed to update download link: Token not found.")},
        {"unknown folder", LinkType::SharedFolder, "NOSUCHONE-TOKENX-NOTHEREXX", false, true, true,
         QStringLiteral("Failed to update shared folder: Token not found.")},
    };
    for (const Case& c : cases) {
        std::shared_ptr<UpdateLinkRequest> request(new UpdateLinkRequest(9, c.type, c.token, mServer->address(),
                                                                         mServer->port(), owner(), "",
                                                                         CertificateCheck::Skip),
                                                   AsyncAPIRequest::Deleter());
        request->mChangeExpiry = c.changeExpiry;
        // The new limit and the new description are set in every row. Whether they are sent
        // depends on the two change flags alone, which is what the first row relies on.
        request->mTimeLimitSeconds = 86400;
        request->mChangeDescription = c.changeDescription;
        request->mDescription = "renamed";
        QSignalSpy updated(request.get(), &UpdateLinkRequest::linkUpdated);
        QSignalSpy finished(request.get(), &UpdateLinkRequest::finished);
        ASSERT_TRUE(request->startOnce());
        ASSERT_TRUE(finished.wait(kWaitMs)) << c.name;
        // Finished arrives in every case, also when nothing was sent. An update that was tried is
        // reported once, with success and failure told apart by the error text.
        ASSERT_EQ(updated.count(), c.reported ? 1 : 0) << c.name;
        if (c.reported) {
            EXPECT_EQ(updated.at(0).at(3).toString(), c.error) << c.name;
        }
        if (!c.changeExpiry && !c.changeDescription) {
            EXPECT_FALSE(commandSent("send.updateSharedToken")) << c.name;
        }
    }
    // The outcome is read back from the server. The folder's row changed its expiry alone, and the
    // limit counts from the creation of the link: 86400 seconds later, in microseconds, and not
    // from the time of the update.
    EXPECT_EQ(links(LinkType::DownloadLink)->at(0)->description, "renamed");
    const std::shared_ptr<SharedLinkInfo> shared = links(LinkType::SharedFolder)->at(0);
    EXPECT_EQ(shared->expiryTime, shared->creationTime + 86400ull * 1000000);
}

TEST_F(LinkRequests, WebLinksAreMintedOnlyWhereTheServerOffersThem)
{
    startServer({"--web-share-url", "https://web.example.test//", "--web-share-warn-size", "4096"});
    const auto link = createDownloadLink({{"/data/a.txt", "a.txt"}});
    // The request keeps the address as the server sent it, with both slashes; trimming them is
    // left to the code that builds the link.
    EXPECT_EQ(link->mServerWebShareUrl, "https://web.example.test//");
    EXPECT_EQ(link->mServerWebShareWarnSize, 4096u);
    EXPECT_FALSE(link->mWebLinkId.isEmpty());
    // The id given to the creator is the one stored with the link, so the list can show the same
    // web link later.
    EXPECT_EQ(links(LinkType::DownloadLink)->at(0)->webLinkId, link->mWebLinkId.toStdString());

    // Without the server's information there is no web link, but the link is made.
    startServer({"--web-share-url", "https://web.example.test/", "--test-fail", "getServerInfo=No information."});
    const auto withoutInfo = createDownloadLink({{"/data/a.txt", "a.txt"}});
    EXPECT_FALSE(withoutInfo->mToken.isEmpty());
    EXPECT_TRUE(withoutInfo->mServerWebShareUrl.empty());
    EXPECT_TRUE(withoutInfo->mWebLinkId.isEmpty());
    EXPECT_FALSE(commandSent("send.mintWebLink"));
}

TEST_F(LinkRequests, ALinkIsMadeOnlyOverACompleteManifest)
{
    // The setting makes the server refuse the wait for the manifest with the given text, which has
    // to reach the user behind the request's own prefix.
    startServer({"--test-fail", "send.waitForManifest=\"send.waitForManifest\" is refused by a test setting."});
    const auto incomplete = newDownloadLink({{"/data/a.txt", "a.txt"}});
    runToEnd(*incomplete);
    EXPECT_EQ(incomplete->mError,
              QStringLiteral("Failed to create shared link: \"send.waitForManifest\" is refused by a test setting."));
    EXPECT_TRUE(incomplete->mToken.isEmpty());
    // The order is what counts here: the token is requested after the manifest is known to be
    // complete, so a refused wait must leave no link behind.
    EXPECT_FALSE(commandSent("send.createSharedToken"));

    // A source that does not exist fails one step earlier. The different prefix shows which step
    // it was, as this server still refuses the wait as well.
    const auto missing = newDownloadLink({{"/data/none.txt", "none.txt"}});
    runToEnd(*missing);
    EXPECT_TRUE(missing->mError.startsWith("Failed to create manifest: ")) << missing->mError.toStdString();
    EXPECT_TRUE(links(LinkType::DownloadLink)->empty());
}

TEST_F(LinkRequests, ThePassphraseIsSentOnceAndWiped)
{
    startServer();
    const std::string passphrase = "correct horse battery";
    auto request = newDownloadLink({{"/data/a.txt", "a.txt"}});
    request->mPassword = PrivateString::encryptString(passphrase);
    runToEnd(*request);
    ASSERT_TRUE(request->mError.isEmpty()) << request->mError.toStdString();
    // The request holds no passphrase once it has ended, so a later reader of the object cannot
    // get it. That it did reach the server is shown by the listing and by the logins that follow.
    EXPECT_TRUE(request->mPassword.isEmpty());
    EXPECT_TRUE(links(LinkType::DownloadLink)->at(0)->passwordRequired);

    APIResponse r;
    // Both directions are needed: a login without the passphrase is refused, and the same token
    // with it is accepted. Otherwise a link that refuses everybody, or nobody, would pass.
    linkLogin(request->mToken, nullptr, &r);
    EXPECT_FALSE(r.success);
    linkLogin(request->mToken, &passphrase, &r);
    EXPECT_TRUE(r.success) << r.message;

    // The other request type has to follow the same rule, so it is checked for an empty passphrase
    // and for a link that asks for one.
    std::shared_ptr<CreateUploadLinkRequest> folder(
        new CreateUploadLinkRequest(mServer->address(), mServer->port(), owner(), "", CertificateCheck::Skip),
        AsyncAPIRequest::Deleter());
    folder->mPath = "/data/folder";
    folder->mPassword = PrivateString::encryptString(passphrase);
    runToEnd(*folder);
    EXPECT_TRUE(folder->mError.isEmpty()) << folder->mError.toStdString();
    EXPECT_TRUE(folder->mPassword.isEmpty());
    EXPECT_TRUE(links(LinkType::SharedFolder)->at(0)->passwordRequired);
}

class LinkDownloads : public LinkRequests {
protected:
    // The session starts a transfer of the manifest to this server's own receiver; each start is
    // one download of the link.
    bool startDownload(zx::velmorant::API& session, const std::string& manifestId, APIResponse* response)
    {
        // Gets the receiver's port from the server, creates a destination on it and starts the
        // transfer to that destination. It stops with false at the first step that fails. A
        // failure of the first step leaves the caller's response as it was, because that answer
        // goes to a local one.
        APIResponse info;
        uint32_t receiverPort = 0;
        if (!session.getServerInfo(&info) || !info.returnValue.readUIntAt("receiver", "receiverPort", receiverPort))
            return false;
        const uint16_t port = static_cast<uint16_t>(receiverPort);
        if (!session.sendCreateDestination("127.0.0.1", nullptr, &port, nullptr, nullptr, nullptr, nullptr, response))
            return false;
        // The id is copied into a string of its own, because the next call writes its answer into
        // the same response.
        const std::string destinationId(response->returnValue.child("destinationId").asString());
        return session.sendCreateTransfer(destinationId, manifestId, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, response);
    }

    std::vector<std::string> manifestsSeen(zx::velmorant::API& session)
    {
        // The limit of one makes the tests stricter: if another manifest of the owner took the
        // single place, the link's own would not be in the answer.
        const uint32_t limit = 1;
        APIResponse r;
        std::vector<std::string> ids;
        // A refused call gives an empty list, just like a session that sees no manifest. The
        // expiry test waits for either of them.
        if (!session.sendGetManifests(&limit, &r))
            return ids;
        for (uint64_t i = 0; i < r.returnValue.size(); ++i)
            ids.emplace_back(r.returnValue.childAt(i).child("manifestId").asString());
        return ids;
    }
};

TEST_F(LinkDownloads, ALinkLoginSeesOnlyItsManifestAndEndsAtItsLimit)
{
    startServer();
    // The owner's other manifest comes first in the server's list.
    const auto other = createDownloadLink({{"/data/private.txt", "private.txt"}});
    auto made = newDownloadLink({{"/data/a.txt", "a.txt"}});
    // One download is allowed, so the first transfer below must start and the second must not.
    made->mDownloadLimit = 1;
    runToEnd(*made);
    ASSERT_TRUE(made->mError.isEmpty()) << made->mError.toStdString();

    APIResponse r;
    SharedApi session = linkLogin(made->mToken, nullptr, &r);
    ASSERT_TRUE(r.success) << r.message;
    const std::vector<std::string> seen = manifestsSeen(*session);
    ASSERT_EQ(seen.size(), 1u);
    const std::string manifestId = seen[0];
    ASSERT_TRUE(session->sendGetManifest(manifestId, &r)) << r.message;
    EXPECT_EQ(r.returnValue.child("totalFiles").asUInt64(), 1u);
    ASSERT_TRUE(session->getServerInfo(&r));
    // The server reports this login as a session of a token, which sets it apart from a login with
    // a user name.
    EXPECT_FALSE(r.returnValue.child("user").child("tokenSession").asString().empty());

    APIResponse otherManifest;
    // A second session, logged in as the owner, looks up the id of the other manifest, which the
    // link's own session is not shown.
    SharedApi ownerApi = mServer->connect();
    ASSERT_TRUE(ownerApi->login(test_support::plainUser().name, test_support::plainUser().password));
    ASSERT_TRUE(ownerApi->sendGetSharedTokens(&otherManifest));
    std::string otherId;
    for (uint64_t i = 0; i < otherManifest.returnValue.size(); ++i) {
        const qv::JsonNode& link = otherManifest.returnValue.childAt(i);
        if (link.child("token").asString() == other->mToken.toStdString())
            otherId = std::string(link.child("manifestId").asString());
    }
    // Without this check an empty id would be refused below as well, and the test would pass
    // without having tried the other manifest.
    ASSERT_FALSE(otherId.empty());
    // Knowing the id must not be enough. Both refusals come before the permitted download, while
    // the limit is still unused, so they cannot be explained by the limit.
    EXPECT_FALSE(session->sendGetManifest(otherId, &r));
    EXPECT_FALSE(startDownload(*session, otherId, &r));

    EXPECT_TRUE(startDownload(*session, manifestId, &r)) << r.message;
    // The session was opened while the link was still good, so the limit has to be checked at the
    // start of each transfer and not at login alone. A new login is refused too.
    EXPECT_FALSE(startDownload(*session, manifestId, &r));
    EXPECT_EQ(r.message, "The download limit of this link has been reached.");
    linkLogin(made->mToken, nullptr, &r);
    EXPECT_FALSE(r.success);
    const SharedLinksRef listed = links(LinkType::DownloadLink);
    // The used link stays in the owner's list, with its one download counted, and is marked as no
    // longer valid.
    for (const auto& link : *listed) {
        if (link->token == made->mToken.toStdString()) {
            EXPECT_EQ(link->downloadCount, 1u);
            EXPECT_FALSE(link->isValid());
        }
    }
}

TEST_F(LinkDownloads, AnExpiredLinkIsRefusedToItsSessionsAndToNewLogins)
{
    startServer();
    const auto made = createDownloadLink({{"/data/a.txt", "a.txt"}});
    APIResponse r;
    SharedApi session = linkLogin(made->mToken, nullptr, &r);
    ASSERT_TRUE(r.success) << r.message;
    ASSERT_EQ(manifestsSeen(*session).size(), 1u);
    // The id is kept from before the expiry, because the list is empty afterwards and the direct
    // requests below still need it.
    const std::string manifestId = manifestsSeen(*session)[0];

    // The owner shortens the link to one second after its creation.
    std::shared_ptr<UpdateLinkRequest> shorten(new UpdateLinkRequest(1, LinkType::DownloadLink,
                                                                     made->mToken.toStdString(), mServer->address(),
                                                                     mServer->port(), owner(), "",
                                                                     CertificateCheck::Skip),
                                               AsyncAPIRequest::Deleter());
    shorten->mChangeExpiry = true;
    // The limit counts from the creation of the link, so by the time the update arrives the second
    // may already be over.
    shorten->mTimeLimitSeconds = 1;
    runToEnd(*shorten);

    QDeadlineTimer deadline(kWaitMs);
    // The server decides when the link has ended, so the test asks every 50 ms and does not rely
    // on a fixed pause. The deadline keeps a link that never ends from blocking the run.
    while (!manifestsSeen(*session).empty() && !deadline.hasExpired())
        QThread::msleep(50);
    // Asked once more, since the loop also ends when the deadline has passed.
    EXPECT_TRUE(manifestsSeen(*session).empty());
    EXPECT_FALSE(session->sendGetManifest(manifestId, &r));
    EXPECT_FALSE(startDownload(*session, manifestId, &r));
    // An expired link gives the same error type as an unknown one, both to the session that was
    // already open and to a new login.
    EXPECT_EQ(r.errorType, "SharedTokenNotFound");
    linkLogin(made->mToken, nullptr, &r);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.errorType, "SharedTokenNotFound");
    // Expiry does not delete the link: the owner still finds it in the list, where at(0) would
    // throw if it were gone, but it is no longer valid.
    EXPECT_FALSE(links(LinkType::DownloadLink)->at(0)->isValid());
}

} // namespace
