#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/sendreceive/links/sendreceivelinks.h"
#include "ui/sendreceive/start/transferstarts.h"

#include "core/common/localserver.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/sendreceive/transferstartqueue.h"
#include "gui/browser/panelfixture.h"
#include "gui/sendreceive/startfixture.h"
#include "support/scriptedlocationsui.h"
#include "support/scriptedquestions.h"
#include "ui/common/dialogs/messagedialog.h"

#include "arch/JsonNode.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using panel_test::PanelEnvironment;
using start_test::Command;
using start_test::commands;
using Result = CreateTransferFromLinkDialog::Result;

// A server of somebody else's, on 127.0.0.2 (TLS), that shares one file by a download link
// with a passphrase.
class LinkServer {
public:
    // Writes the shared file below a temporary root, exposes that root's data folder as "/data"
    // and starts the server. gtest's ASSERT macros cannot be used in a constructor, so the outcome
    // is kept in mReady and mError for SetUp to check.
    LinkServer()
    {
        QDir().mkpath(mRoot.filePath("data/share"));
        start_test::writeText(mRoot.filePath("data/share/report.bin").toStdString(), content());
        test_support::StandInOptions options;
        options.address = "127.0.0.2";
        options.commandLog = true;
        // Below API 60 the sender is given Local's address and dials it directly.
        options.extraArguments = {"--root", "data=" + mRoot.filePath("data").toStdString(), "--api-version", "59"};
        mServer = std::make_unique<test_support::StandInServer>(options);
        mReady = mServer->start(&mError);
    }

    // Steps seven letters at a time through the alphabet: i = 0, 1, 2, 3, 4 give a, h, o, v, c,
    // since 28 % 26 is 2. Being computed, the same 50000 characters serve both to write the shared
    // file and to compare the received one.
    static std::string content()
    {
        std::string text;
        for (int i = 0; i < 50000; ++i)
            text += char('a' + (i * 7) % 26);
        return text;
    }

    // A new download link for the shared file; empty when the server refused.
    QString makeLink(const std::string& passphrase)
    {
        // Works on a new admin connection: a manifest of one path comes first, then the token made
        // from it. Each refusal returns the empty string that the caller asserts on.
        const zx::velmorant::SharedApi api = mServer->connect();
        if (!api->login(test_support::adminUser().name, test_support::adminUser().password))
            return {};
        zx::velmorant::APIResponse response;
        if (!api->sendCreateManifestFromPaths({{"/data/share/report.bin", "report.bin"}}, &response))
            return {};
        std::string manifestId;
        response.returnValue.get("manifestId", manifestId);
        // The token is requested only after the wait for the manifest has succeeded. The same
        // response object is filled again here, so manifestId has to be read out of it beforehand.
        if (!api->sendWaitForManifest(manifestId)
            || !api->sendCreateSharedToken(manifestId, &passphrase, nullptr, nullptr, nullptr, &response))
            return {};
        std::string token;
        response.returnValue.get("token", token);
        return QStringLiteral("velmorant://127.0.0.2:%1/download?token=%2")
            .arg(mServer->port())
            .arg(QString::fromStdString(token));
    }

    bool ready() const { return mReady; }
    const std::string& error() const { return mError; }
    test_support::StandInServer& server() { return *mServer; }

private:
    // Declared before mServer and therefore destroyed after it, so the folder outlives the server
    // that serves it.
    QTemporaryDir mRoot;
    std::unique_ptr<test_support::StandInServer> mServer;
    bool mReady = false;
    std::string mError;
};

class LinkDownloadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sEnvironment = new PanelEnvironment;
        sLinkServer = new LinkServer;
    }
    // Takes things down in the reverse order of their creation and resets the pointers, so nothing
    // dangles after the suite.
    static void TearDownTestSuite()
    {
        delete sLinkServer;
        delete sEnvironment;
        sLinkServer = nullptr;
        sEnvironment = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(sEnvironment->ready()) << sEnvironment->error();
        ASSERT_TRUE(sLinkServer->ready()) << sLinkServer->error();
        // Cleared before the page is built, so that its construction cannot pick up settings saved
        // by an earlier test.
        QSettings().clear();
        TransfersMonitor::sSingleton = TransfersMonitor::make();
        mPage = std::make_unique<SendReceiveWidget>();
        // Gives each test its own folder name, downloads-1, then downloads-2, so a file received
        // in one cannot satisfy another. The folder itself is not created here.
        mTarget = QDir(sEnvironment->home()).filePath(QStringLiteral("downloads-%1").arg(++sRuns));
    }

    void TearDown() override
    {
        // The page goes first, the reverse of SetUp, so the monitor singleton is still there while
        // the page is destroyed.
        mPage.reset();
        TransfersMonitor::sSingleton.reset();
    }

    // Builds what an accepted dialog would return; tests that want a cancelled one set exec to 0
    // afterwards. Without a passphrase the field stays an empty byte array instead of holding an
    // encrypted empty text.
    Result result(const QString& link, const QString& passphrase) const
    {
        Result r;
        r.exec = 1;
        r.link = QUrl(link);
        r.passphrase = passphrase.isEmpty() ? QByteArray() : PrivateString::encryptQString(passphrase);
        r.targetFolder = mTarget;
        r.metadata = {{"name", QStringLiteral("Download link from 127.0.0.2")}, {"description", link}};
        return r;
    }

    std::vector<Command> linkCommands(const std::vector<std::string>& names = {})
    {
        return commands(sLinkServer->server(), names);
    }

    static inline PanelEnvironment* sEnvironment = nullptr;
    static inline LinkServer* sLinkServer = nullptr;
    // Static because gtest makes a new fixture object for each test; an ordinary member would
    // start at 0 every time.
    static inline int sRuns = 0;
    std::unique_ptr<SendReceiveWidget> mPage;
    QString mTarget;
};

// Each Result departs in one point from the link that the next test accepts: exec is 0, the token
// lacks its three dotted parts, or the path is "open" instead of "download". The identity answer
// is yes throughout, so it cannot be the cause of a refusal.
TEST_F(LinkDownloadTest, RefusedLinksQueueNothing)
{
    ScriptedLocationsUi locations;
    locations.setIdentityAnswer([](Location&) { return true; });
    Result cancelled = result(QStringLiteral("velmorant://127.0.0.1:1/download?token=QUAPRT.VINDEL.HOSBRAKUM"), "");
    cancelled.exec = 0;
    EXPECT_FALSE(mPage->links()->startDownloadFromLink(cancelled));
    EXPECT_FALSE(mPage->links()->startDownloadFromLink(result(QStringLiteral("velmorant://127.0.0.1:1/download?token=ABC"), "")));
    EXPECT_FALSE(mPage->links()->startDownloadFromLink(
        result(QStringLiteral("velmorant://127.0.0.1:1/open?token=QUAPRT.VINDEL.HOSBRAKUM"), "")));
    EXPECT_TRUE(mPage->starts()->queue()->isEmpty());
    EXPECT_EQ(mPage->starts()->pendingCount(), 0);
}

// Two links in a row give two temporary Locations and two starts; a present but empty "name"
// names the start with nothing rather than the Location's name.
TEST_F(LinkDownloadTest, EachDownloadGetsItsOwnTemporaryLocation)
{
    ScriptedLocationsUi locations;
    locations.setIdentityAnswer([](Location&) { return true; });
    // A loopback server needs no identity; nobody listens there, so the starts fail on their own.
    Result first = result(QStringLiteral("velmorant://127.0.0.1:1/download?token=QUAPRT.VINDEL.HOSBRAKUM"), "");
    first.metadata["name"] = QString();
    ASSERT_TRUE(mPage->links()->startDownloadFromLink(first));
    // Fetched before the second link is started, because current() gives the newer entry after
    // that.
    const TransferRequestParamsPtr one = mPage->starts()->current();
    EXPECT_EQ(one->requestName, "");
    // Removes the key altogether, which is a different case from the empty value above: now the
    // Location's name is used.
    first.metadata.erase("name");
    ASSERT_TRUE(mPage->links()->startDownloadFromLink(first));
    const TransferRequestParamsPtr two = mPage->starts()->current();
    EXPECT_EQ(two->requestName, LocationModel::sSingleton->findById(two->sendLocationId)->mName)
        << "the Location's name without a \"name\"";
    EXPECT_NE(one->sendLocationId, two->sendLocationId);
    // Both entries already receive through Local's open connection, while sendingApi is still
    // null: queueing a link does not connect to its server.
    for (const TransferRequestParamsPtr& entry : {one, two}) {
        const Location* temporary = LocationModel::sSingleton->findById(entry->sendLocationId);
        ASSERT_NE(temporary, nullptr);
        EXPECT_TRUE(temporary->mTransient);
        EXPECT_EQ(entry->recvLocationId, Location::sLocalId);
        EXPECT_EQ(entry->receivingApi, LocalServer::sSingleton->connection());
        EXPECT_EQ(entry->sendingApi, nullptr);
        EXPECT_FALSE(entry->keepAfterArrival);
        EXPECT_EQ(entry->destinationFolder.generic_string(), mTarget.toStdString());
    }
    EXPECT_EQ(mPage->starts()->pendingCount(), 2);
}

// The link server sees nothing before the user confirmed its identity; then the download lands
// in the chosen folder itself, received with a token scoped to that folder (never Local's own
// login), and the temporary Location gets the token session for the monitor.
TEST_F(LinkDownloadTest, ADownloadIntoLocalAfterTheServerIdentityIsConfirmed)
{
    const QString link = sLinkServer->makeLink("pass-phrase-1");
    ASSERT_FALSE(link.isEmpty());
    // Making the link has itself put commands in the log, so the later check compares with this
    // count and not with zero.
    const size_t before = linkCommands().size();

    ScriptedLocationsUi locations;
    QList<Location> asked;
    bool trust = false;
    locations.setIdentityAnswer([&](Location& location) {
        // Keeps a copy as it was when the question came, before the answer below changes the
        // Location.
        asked << location;
        // Confirming means storing the server's certificate through the reference. The last check
        // of the test finds the same text on the Location in the model, so the change has to be
        // carried over there.
        if (trust)
            location.mHostIdentity = QString::fromStdString(sLinkServer->server().certificatePem());
        return trust;
    });
    EXPECT_FALSE(mPage->links()->startDownloadFromLink(result(link, "pass-phrase-1")));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].mVerifyHostIdentity);
    EXPECT_EQ(linkCommands().size(), before) << "nothing sent to an unconfirmed server";
    EXPECT_TRUE(mPage->starts()->queue()->isEmpty());

    trust = true;
    // Connected before the start, so that an error emitted early is recorded too.
    QSignalSpy errors(mPage.get(), &SendReceiveWidget::statusError);
    ASSERT_TRUE(mPage->links()->startDownloadFromLink(result(link, "pass-phrase-1")));
    // The ID is kept because current() may no longer give this entry once the start has been
    // handled.
    const Location::ID linkId = mPage->starts()->current()->sendLocationId;
    const QString landed = mTarget + QStringLiteral("/report.bin");
    // Compares the whole content, since a file can exist while it is still being written. An error
    // also ends the wait, so a failure shows its message instead of a timeout.
    ASSERT_TRUE(waitFor([&] { return start_test::readText(landed.toStdString()) == LinkServer::content() || !errors.isEmpty(); }))
        << QDir(sEnvironment->home()).entryList().join(',').toStdString();
    ASSERT_TRUE(errors.isEmpty()) << errors.first().at(0).value<StatusMessage>().text.toStdString();
    EXPECT_FALSE(QFile::exists(sEnvironment->home() + QStringLiteral("/report.bin"))) << "not in the parent folder";

    // The start's own; the monitor may ask later.
    ASSERT_FALSE(linkCommands({"send.getManifests"}).empty());
    EXPECT_EQ(linkCommands({"send.getManifests"}).front().parameters.value("limit").toInt(), 1);
    ASSERT_EQ(linkCommands({"send.createTransfer"}).size(), 1u);
    const QJsonObject created = linkCommands({"send.createTransfer"}).front().parameters;
    EXPECT_EQ(created.value("timeoutSeconds").toDouble(), 1800.0);
    EXPECT_TRUE(created.contains("token"));
    EXPECT_TRUE(created.contains("destinationPath"));
    const std::string localUser = LocalServer::sSingleton->localCredentials().user();
    // Searching for an empty string gives position 0, not npos, so an empty user name would make
    // the next check fail with a misleading message.
    ASSERT_FALSE(localUser.empty());
    EXPECT_EQ(sLinkServer->server().commandLog().find(localUser), std::string::npos)
        << "Local's own login never reaches the link's server";

    // A small file can land before the start's answer is handled on this thread.
    EXPECT_TRUE(waitFor([&] {
        // Looked up again on every pass, because events run between passes and a pointer kept from
        // before could be stale.
        const Location* temporary = LocationModel::sSingleton->findById(linkId);
        return temporary && !temporary->mLogin.tokenSession().empty();
    }));
    const Location* temporary = LocationModel::sSingleton->findById(linkId);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->mHostIdentity.toStdString(), sLinkServer->server().certificatePem());
}

// An open link for a Location that exists with another passphrase asks first.
TEST_F(LinkDownloadTest, AnOpenLinkWithAnotherPassphraseAsksBeforeItChangesAnything)
{
    const QString link = QStringLiteral("velmorant://127.0.0.1:1/open?token=QUAPRT.VINDEL.HOSBRAKUM");
    Location existing;
    // Built from the same link that is used below, so that connectFromLink finds this Location as
    // an existing one.
    ASSERT_TRUE(Location::fromLinkUrl(QUrl(link), PrivateString::encryptQString("old"), existing));
    LocationModel::sSingleton->appendLocation(existing);
    ScriptedLocationsUi locations;
    int edits = 0;
    locations.setEditor([&](const Location&, const QString&, Location*, int) {
        ++edits;
        return 0;
    });
    ScriptedQuestions questions;
    QStringList asked;
    // The number the question returns: 0 leads to the editor, 1 replaces the stored passphrase.
    int answer = 0;
    questions.setAsk([&](MessageDialog& question) {
        asked << question.windowTitle();
        return answer;
    });
    // Reads from the model on each call, because the local "existing" is a separate object that
    // does not show later changes.
    const auto stored = [&] {
        return PrivateString::decrypt(LocationModel::sSingleton->findById(existing.mId)->mLogin.password());
    };

    EXPECT_TRUE(mPage->links()->connectFromLink(result(link, "old")));
    EXPECT_TRUE(asked.isEmpty()) << "the same passphrase asks nothing";

    EXPECT_FALSE(mPage->links()->connectFromLink(result(link, "new")));
    // The list is never cleared, so one entry also confirms that the call with the old passphrase
    // added none.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(edits, 1) << "\"Edit location...\", cancelled";
    EXPECT_EQ(stored(), "old");

    answer = 1;
    EXPECT_TRUE(mPage->links()->connectFromLink(result(link, "new")));
    EXPECT_EQ(stored(), "new") << "replaced";

    Result closed = result(link, "x");
    closed.exec = 0;
    EXPECT_FALSE(mPage->links()->connectFromLink(closed));
}

} // namespace
