#include "app/application.h"
#include "app/launchfailurebox.h"
#include "arch/CrashLogRecords.h"
#include "core/common/asyncapirequest.h"
#include "core/common/statushub.h"
#include "core/locations/identityfetcher.h"
#include "support/stalledlistener.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>
#include <QMetaType>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace {

std::vector<const char*> argv(std::initializer_list<const char*> items)
{
    return std::vector<const char*>(items);
}

TEST(CommandLine, UrlOptionAndNewInstanceInAnyOrder)
{
    struct Case {
        std::vector<const char*> args;
        std::string url;
        bool newInstance;
    };
    const Case cases[] = {
        {argv({"velmorant"}), "", false},
        {argv({"velmorant", "-u", "velmorant://h/connect"}), "velmorant://h/connect", false},
        {argv({"velmorant", "--url", "x"}), "x", false},
        {argv({"velmorant", "--url=x"}), "x", false},
        {argv({"velmorant", "--new-instance", "--url", "x"}), "x", true},
        {argv({"velmorant", "--url", "x", "--new-instance"}), "x", true},
        {argv({"velmorant", "--other", "positional", "-u", "x"}), "x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(urlOptionValue(int(c.args.size()), c.args.data()), c.url) << c.args.size();
        EXPECT_EQ(isNewInstance(int(c.args.size()), c.args.data()), c.newInstance);
    }
}

TEST(CommandLine, ABareLinkIsTakenAsDesktopsPassItAndOnlyWithItsSchemeAsTyped)
{
    const std::pair<std::vector<const char*>, std::string> cases[] = {
        {argv({"velmorant", "velmorant://h:8886/download?token=T"}), "velmorant://h:8886/download?token=T"},
        {argv({"velmorant", "--new-instance", "velmorant://h/connect"}), "velmorant://h/connect"},
        // The option wins over a bare argument.
        {argv({"velmorant", "velmorant://bare/connect", "-u", "velmorant://option/connect"}),
         "velmorant://option/connect"},
        {argv({"velmorant", "Velmorant://h/connect"}), ""},
        {argv({"velmorant", "VELMORANT://h/connect"}), ""},
        {argv({"velmorant", "https://h/connect"}), ""},
        {argv({"velmorant", "velmorant:/h"}), ""},
        {argv({"velmorant"}), ""},
    };
    for (const auto& [args, link] : cases)
        EXPECT_EQ(linkArgument(int(args.size()), args.data()), link) << args.back();
}

TEST(CommandLine, ParseErrorIsLoggedWithTheHelp)
{
    LogCapture log;
    const auto args = argv({"velmorant", "--url"});
    EXPECT_EQ(urlOptionValue(int(args.size()), args.data()), "");
    EXPECT_FALSE(log.lines().empty());
    bool help = false;
    for (const std::string& line : log.lines())
        help = help || line.find("A 'velmorant://' URL specifying") != std::string::npos;
    EXPECT_TRUE(help);
}

TEST(CommandLine, QuotesAroundTheUrlAreRemoved)
{
    const std::pair<QString, QString> cases[] = {
        {"'velmorant://h/connect'", "velmorant://h/connect"},
        {"  \" velmorant://h/connect \"  ", "velmorant://h/connect"},
        {"\"'x'\"", "x"},
        {"'", "'"},
        {"'x\"", "'x\""},
        {"", ""},
    };
    for (const auto& [value, stripped] : cases)
        EXPECT_EQ(stripUrlQuotes(value), stripped) << value.toStdString();
}

TEST(Application, ABareCommandLineLinkArrivesAsUrlSignal)
{
    QSignalSpy urls(StatusHub::instance(), &StatusHub::url);
    char name[] = "velmorant";
    char value[] = "velmorant://h:8886/connect";
    char* args[] = {name, value, nullptr};
    VelmorantApplication::instance()->parseCommandLine(2, args);
    ASSERT_TRUE(QTest::qWaitFor([&] { return urls.count() == 1; }, 10000));
    EXPECT_EQ(urls.at(0).at(0).toUrl(), QUrl("velmorant://h:8886/connect"));
}

TEST(Application, CommandLineUrlArrivesOnceAsUrlSignal)
{
    QSignalSpy urls(StatusHub::instance(), &StatusHub::url);
    char name[] = "velmorant";
    char option[] = "-u";
    char value[] = "'velmorant://h/connect'";
    char* args[] = {name, option, value, nullptr};
    VelmorantApplication::instance()->parseCommandLine(3, args);
    ASSERT_TRUE(QTest::qWaitFor([&] { return urls.count() == 1; }, 10000));
    EXPECT_EQ(urls.at(0).at(0).toUrl(), QUrl("velmorant://h/connect"));
    QTest::qWait(20);
    EXPECT_EQ(urls.count(), 1);
}

TEST(Application, TextThatIsNoUrlIsLoggedWithoutItsSecrets)
{
    QSignalSpy urls(StatusHub::instance(), &StatusHub::url);
    LogCapture log;
    VelmorantApplication::instance()->openUrlText("velmorant://ann:hunter2@bad host/download?token=ABCDEF.GHIJ.KLMNOP");
    EXPECT_TRUE(log.hasLineStartingWith("Not a URL: '"));
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
        EXPECT_EQ(line.find("ABCDEF"), std::string::npos) << line;
    }
    QTest::qWait(20);
    EXPECT_EQ(urls.count(), 0);
}

// The parser lower-cases the scheme; the text decides whether the link is one of ours.
TEST(Application, ASchemeWithCapitalsIsRefusedBeforeParsing)
{
    QSignalSpy urls(StatusHub::instance(), &StatusHub::url);
    QSignalSpy errors(StatusHub::instance(), &StatusHub::statusError);
    for (const char* text : {"Velmorant://h/connect", "VELMORANT://h/download?token=ABCDEF.GHIJ.KLMNOP"}) {
        VelmorantApplication::instance()->openUrlText(QString::fromUtf8(text));
        ASSERT_EQ(errors.count(), 1) << text;
        const QString shown = errors.takeFirst().at(0).value<StatusMessage>().text;
        EXPECT_TRUE(shown.startsWith("Not a Velmorant URL: 'velmorant://h/")) << shown.toStdString();
        EXPECT_FALSE(shown.contains("ABCDEF")) << "the token stays hidden";
    }
    QTest::qWait(20);
    EXPECT_EQ(urls.count(), 0);

    VelmorantApplication::instance()->openUrlText("velmorant://h/connect");
    ASSERT_TRUE(QTest::qWaitFor([&] { return urls.count() == 1; }, 10000));
    EXPECT_EQ(errors.count(), 0);
}

TEST(Application, EveryMetaTypeNameResolves)
{
    registerMetaTypes();
    const char* names[] = {"std::string", "SharedApi", "StatusMessage", "Location::ID", "IdType", "LinkType",
                           "monitor::MonitorId", "monitor::Status", "monitor::TransfersRef",
                           "monitor::RecvTransfersRef", "monitor::ManifestFilesRef", "monitor::EventLogRef",
                           "SharedLinksRef", "connection_test::ResultRef", "WatchFoldersWidget::WatchFolderEntryPtr",
                           "WatchFoldersWidget::WatchFolderMutableProperties", "QHash<QString,qulonglong>",
                           "QHash<qulonglong,qulonglong>", "zx::velmorant::FileDestMappingRef", "qv::JsonNode",
                           "zx::SandboxMapping", "zx::SendRate", "std::shared_ptr<qv::JsonNode>",
                           "ServerDiscoveryRequest::ServerMapRef", "zx::velmorant::SendRate", "LoginCredentials"};
    for (const char* name : names)
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
    EXPECT_EQ(QMetaType::fromName("zx::SendRate"), QMetaType::fromName("zx::velmorant::SendRate"));
}

class Thrower : public QObject {
    Q_OBJECT
public slots:
    void fail() { throw std::runtime_error("slot went wrong"); }
};

TEST(Application, ExceptionInASlotBecomesStatusErrorAndTheRunGoesOn)
{
    QSignalSpy errors(StatusHub::instance(), &StatusHub::statusError);
    Thrower thrower;
    QMetaObject::invokeMethod(&thrower, "fail", Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() == 1; }, 10000));
    EXPECT_EQ(errors.at(0).at(0).value<StatusMessage>().text, QString("slot went wrong"));
    // Events are still delivered afterwards.
    bool ran = false;
    QMetaObject::invokeMethod(&thrower, [&ran] { ran = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
}

TEST(Application, LegacySettingsAreImportedOnceAndNeverOverwrite)
{
    QCoreApplication::setOrganizationName("Quorvel Inc.");
    QCoreApplication::setApplicationName("Velmorant");
    {
        QSettings legacy("Orvane Solutions", "Pellwin:Velmorant");
        legacy.setValue("theme/variant", 1);
        legacy.setValue("server/receivePort", 5000);
        QSettings current;
        current.clear();
        current.setValue("server/receivePort", 6000);
    }
    importLegacySettings();
    {
        QSettings current;
        EXPECT_EQ(current.value("theme/variant").toInt(), 1);
        EXPECT_EQ(current.value("server/receivePort").toInt(), 6000);
        EXPECT_FALSE(current.value("firstRun").toBool());
        QSettings legacy("Orvane Solutions", "Pellwin:Velmorant");
        legacy.setValue("theme/fontSize", 2);
    }
    importLegacySettings();
    QSettings current;
    EXPECT_FALSE(current.contains("theme/fontSize"));
    current.clear();
    QSettings("Orvane Solutions", "Pellwin:Velmorant").clear();
}

TEST(Application, WithoutAServerNoSingletonsAndNoSleepSuppression)
{
    VelmorantApplication* app = VelmorantApplication::instance();
    EXPECT_FALSE(app->ready());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmorant-test-bus");
    app->setSleepSuppressed(true);
    EXPECT_FALSE(app->sleepSuppressed());
}

TEST(LaunchFailureBox, ShowsTheRecentLinesWithOneAbortButton)
{
    appendTtyLine("Embedded server exited immediately (code 64). It was launched as:\n");
    const std::unique_ptr<QMessageBox> box = makeLaunchFailureBox();
    EXPECT_EQ(box->windowTitle(), QString("Velmorant"));
    EXPECT_EQ(box->text(), QString("Failed to launch local Velmorant server."));
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_TRUE(box->detailedText().contains("Embedded server exited immediately (code 64)"));
    EXPECT_EQ(box->standardButtons(), QMessageBox::Abort);
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Abort));
    EXPECT_EQ(box->parent(), nullptr);
}

} // namespace

#include "application_test.moc"

// A certificate fetch that no window waits for, stalled on a server that never answers, is
// still running when the last test ends: the application object's end stops it (checked where
// the test environment deletes the application object).
TEST(Application, AStalledFetchIsLeftForTheApplicationsEnd)
{
    static test_support::StalledListener stalled(0x7F000002);
    ASSERT_TRUE(stalled.valid());
    auto* fetcher = new IdentityFetcher(0, QString::fromStdString(stalled.host()), stalled.port());
    fetcher->start();
    ASSERT_TRUE(QTest::qWaitFor([] { return stalled.acceptWaiting() > 0; }, 30000));
    EXPECT_EQ(IdentityFetcher::runningCount(), 1);
}

namespace {

// A request with nothing to ask: it only connects, to a port where nothing listens.
class IdleRequest : public AsyncAPIRequest {
public:
    IdleRequest()
        : AsyncAPIRequest("idle", "127.0.0.1", 1, LoginCredentials(), "", zx::velmorant::CertificateCheck::Verify)
    {
    }

protected:
    void request(zx::velmorant::API&) override {}
};

} // namespace

// A request dropped while it runs ends on its own and is deleted through the event loop. When
// no event loop runs after it, as here, the application object's end still deletes it (checked
// where the test environment deletes the application object). Last in this file, so that no
// later test runs the event loop first.
TEST(Application, ARequestDroppedAtTheEndIsDeletedWithTheApplication)
{
    std::shared_ptr<IdleRequest> request(new IdleRequest, AsyncAPIRequest::Deleter());
    ASSERT_TRUE(request->startOnce());
    request.reset();
    EXPECT_EQ(AsyncAPIRequest::liveCount(), 1);
}
