// The connection test window: rows, subjects, links and runs against stand-in instances.
#include "diagnosticsfixture.h"

#include "core/common/localserver.h"
#include "core/common/seam.h"
#include "core/diagnostics/connectiontest.h"
#include "core/diagnostics/connectiontestui.h"
#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"
#include "support/scriptedlocationsui.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/diagnostics/connectiontestdialog.h"
#include "ui/locations/locationdialog.h"
#include "ui_connectiontestdialog.h"
#include "widgets/theme/themecolors.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTreeWidget>

using connection_test::Stage;
using namespace diagnostics_test;

namespace {

// The tests drive a real dialog and read its widgets directly. The identity question that would
// normally wait for a person is answered by a scripted callback: a test sets identityAnswer and
// identityVerified before it triggers a run, then checks identityQuestions to see whether the
// dialog asked at all. Runs are asynchronous, so row and report checks on a completed run come
// after a wait on finished().
class ConnectionTestDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test starts without the
        // local machine's server.
        ASSERT_TRUE(LocalMachine::instance().ready()) << LocalMachine::instance().error();
        // The callback edits the Location it is given and also returns a go-ahead, and the two are
        // independent: with identityAnswer true and identityVerified false the user proceeds
        // without a check. It captures the fixture, so changing a field between two dialogs
        // changes the next answer.
        mLocationsUi.setIdentityAnswer([this](Location& location) {
            ++identityQuestions;
            location.mVerifyHostIdentity = identityVerified;
            if (identityVerified)
                location.mHostIdentity = pinnedIdentity;
            return identityAnswer;
        });
    }

    QString title(ConnectionTestDialog& dialog) const
    {
        return dialog.mFrame->mBanner->title();
    }
    // The Stage value doubles as the row index, so the enum order and the row order must stay the
    // same. Column 1 holds the outcome and column 2 the explanation.
    static QString cell(ConnectionTestDialog& dialog, Stage stage, int column)
    {
        return dialog.ui->results->topLevelItem(static_cast<int>(stage))->text(column);
    }
    // Both conditions are needed. The button is also enabled before the first run, when the report
    // is still empty, and a new run empties the report, so an earlier result can't satisfy the
    // wait for a later one.
    static bool finished(ConnectionTestDialog& dialog)
    {
        return dialog.ui->startTestButton->isEnabled() && !dialog.ui->report->toPlainText().isEmpty();
    }

    // Dialogs are locals of the test bodies with this window as parent. They are destroyed first
    // and detach themselves from it, so the parent never deletes them a second time.
    QMainWindow parent;
    ScriptedLocationsUi mLocationsUi;
    int identityQuestions = 0;
    bool identityAnswer = true;
    bool identityVerified = true;
    QString pinnedIdentity;
};

TEST_F(ConnectionTestDialogTest, StartsWithSevenEmptyRowsAndNoSubject)
{
    ConnectionTestDialog dialog(&parent);
    ASSERT_EQ(dialog.ui->results->topLevelItemCount(), 7);
    // The titles are listed in Stage order, which cell() relies on.
    const char* titles[] = {"Connectivity", "Server info", "Credentials", "Discovery", "Ping", "Upload", "Download"};
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(dialog.ui->results->topLevelItem(row)->text(0), QString::fromLatin1(titles[row]));
        EXPECT_FALSE(dialog.ui->results->topLevelItem(row)->toolTip(0).isEmpty());
    }
    // Without a location or a link there is nothing to run against, so the button stays disabled
    // until a subject is set.
    EXPECT_FALSE(dialog.ui->startTestButton->isEnabled());
    EXPECT_EQ(dialog.ui->report->placeholderText(), QStringLiteral("   To begin, click on the Run Tests button."));
}

// A Location that lacks a name or a port can still be tested, but showing the dialog must not
// start the run by itself as it does for the complete one in FullRunFillsRowsReportAndStatus.
// Neither case here sets a login either.
TEST_F(ConnectionTestDialogTest, IncompleteLocationsWaitForTheButton)
{
    struct Case {
        QString name;
        uint16_t port;
        const char* title;
    };
    // The title is rich text: a missing name becomes an italic placeholder, while markup in a real
    // name is escaped, so "A<b>" arrives as "A&lt;b&gt;" and is not taken as a tag.
    const Case cases[] = {
        {QString(), 8886, "Testing <i>unnamed location</i> (127.0.0.1)"},
        {QStringLiteral("A<b>"), 0, "Testing A&lt;b&gt; (127.0.0.1)"},
    };
    for (const Case& c : cases) {
        ConnectionTestDialog dialog(&parent);
        Location location;
        location.mName = c.name;
        location.mAddress = QStringLiteral("127.0.0.1");
        location.mApiControlPort = c.port;
        dialog.setLocation(location);
        EXPECT_EQ(title(dialog), QString::fromLatin1(c.title));
        dialog.show();
        // The predicate never holds, so this waits out the whole limit and gives an automatic
        // start time to happen. One would have changed the button text to "Running Tests...".
        waitFor([] { return false; }, 200);
        EXPECT_EQ(dialog.ui->startTestButton->text(), QStringLiteral("Run Tests"));
        EXPECT_TRUE(dialog.ui->startTestButton->isEnabled());
    }
}

TEST_F(ConnectionTestDialogTest, SharedLinks)
{
    struct Case {
        const char* link;
        bool accepted;
        uint16_t port;
    };
    // A missing port and port 0 both fall back to 8886, while 9100 is kept. The last two links are
    // refused, one for its "connect" path and one for the characters in its token, and their port
    // column is not read.
    const Case cases[] = {
        {"velmorant://127.0.0.9/download?token=QWERTYU.ASDF.ZXCVBNM", true, 8886},
        {"velmorant://127.0.0.9:0/open?token=QWERTYU.ASDF.ZXCVBNM", true, 8886},
        {"velmorant://127.0.0.9:9100/download?token=QWERTYU.ASDF.ZXCVBNM", true, 9100},
        {"velmorant://127.0.0.9/connect?token=QWERTYU.ASDF.ZXCVBNM", false, 0},
        {"velmorant://127.0.0.9/download?token=<script>", false, 0},
    };
    for (const Case& c : cases) {
        ConnectionTestDialog dialog(&parent);
        dialog.setSharedLink(QString::fromLatin1(c.link), QStringLiteral("secret"));
        EXPECT_EQ(dialog.ui->startTestButton->isEnabled(), c.accepted) << c.link;
        // One expectation covers both outcomes: the accepted flag picks the prefix that the title
        // has to start with.
        EXPECT_EQ(title(dialog).startsWith(c.accepted ? QStringLiteral("Testing link: ") : QStringLiteral("Invalid link: ")),
                  true)
            << title(dialog).toStdString();
        // The token never shows, and what the user pasted is shown as text.
        EXPECT_FALSE(title(dialog).contains(QStringLiteral("ZXCVBNM")));
        EXPECT_FALSE(title(dialog).contains(QStringLiteral("<script>")));
        // The Location is examined only for accepted links, as a refused one has no subject to
        // compare.
        if (c.accepted) {
            const Location& location = dialog.location();
            EXPECT_EQ(location.mApiControlPort, c.port);
            EXPECT_EQ(location.mName, QStringLiteral("Shared link"));
            EXPECT_TRUE(location.mTransient);
            EXPECT_TRUE(location.mLogin.tokenAuth());
            // The password goes in as plain text and is held encrypted in the login, so it has to
            // be decrypted before the comparison.
            EXPECT_EQ(PrivateString::decrypt(location.mLogin.password()), "secret");
            EXPECT_TRUE(location.mVerifyHostIdentity);
            // A download link's login fetches only its own files: no test file goes that way.
            EXPECT_EQ(dialog.downloadSkipReason().startsWith(QStringLiteral("Not applicable to a download link")),
                      QByteArray(c.link).contains("/download?"))
                << c.link;
        }
    }
}

TEST_F(ConnectionTestDialogTest, LinkServerIdentityIsConfirmedBeforeAnythingIsSent)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    const QString link = QStringLiteral("velmorant://127.0.0.9:%1/download?token=QWERTYU.ASDF.ZXCVBNM")
                             .arg(remote.server().port());
    identityAnswer = false;
    ConnectionTestDialog dialog(&parent);
    dialog.setSharedLink(link, QString());
    dialog.runTests();
    EXPECT_EQ(identityQuestions, 1);
    // No wait is needed after a refusal: runTests() returns with the button back at its idle text
    // and the rows still empty.
    EXPECT_EQ(dialog.ui->startTestButton->text(), QStringLiteral("Run Tests"));
    EXPECT_TRUE(cell(dialog, Stage::Connectivity, 1).isEmpty());
    EXPECT_TRUE(dialog.ui->report->placeholderText().contains(QStringLiteral("nothing was sent")));

    // Going on without a check is the user's choice: the test runs, but this machine's server
    // gives that server no login for the download.
    identityAnswer = true;
    identityVerified = false;
    ConnectionTestDialog unverified(&parent);
    unverified.setSharedLink(link, QString());
    unverified.runTests();
    EXPECT_EQ(identityQuestions, 2);
    // The choice made in the callback has to reach the dialog's own Location, since the later
    // stages read the flag from there.
    EXPECT_FALSE(unverified.location().mVerifyHostIdentity);
    EXPECT_FALSE(unverified.downloadSkipReason().isEmpty());
    ASSERT_TRUE(waitFor([&] { return finished(unverified); }));
    // Only the presence of an outcome matters here, not which one: it shows that the run went
    // ahead after the question, unlike the refused one.
    EXPECT_FALSE(cell(unverified, Stage::Connectivity, 1).isEmpty());
    // Asked once per link.
    unverified.runTests();
    EXPECT_EQ(identityQuestions, 2);
    ASSERT_TRUE(waitFor([&] { return finished(unverified); }));

    // This machine's plain address needs no question.
    ConnectionTestDialog local(&parent);
    local.setSharedLink(QStringLiteral("velmorant://127.0.0.1:%1/download?token=QWERTYU.ASDF.ZXCVBNM")
                            .arg(remote.server().port()),
                        QString());
    // This holds before runTests(), so setSharedLink() alone decides that the address needs no
    // check.
    EXPECT_FALSE(local.location().mVerifyHostIdentity);
    local.runTests();
    EXPECT_EQ(identityQuestions, 2);
    ASSERT_TRUE(waitFor([&] { return finished(local); }));
    // The link's token is unknown there, so the login fails.
    EXPECT_EQ(cell(local, Stage::Connectivity, 1), QStringLiteral("pass"));
    EXPECT_EQ(cell(local, Stage::Credentials, 1), QStringLiteral("fail"));
}

TEST_F(ConnectionTestDialogTest, FullRunFillsRowsReportAndStatus)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    ConnectionTestDialog dialog(&parent);
    QStringList status;
    // Connected before the run starts so that no message is missed. Only the text is kept, for
    // comparison with the exact list below.
    QObject::connect(&dialog, &ConnectionTestDialog::statusMessage,
                     [&status](const StatusMessage& message) { status << message.text; });
    // A listed Location: its "Server Version" cell learns the version from the test.
    const Location tested = remote.location(QStringLiteral("Remote  one"), noUploadUser());
    LocationModel* locations = LocationModel::sSingleton;
    ASSERT_NE(locations, nullptr);
    // The Location must be in the model before the run, because the version found by the test is
    // stored in the entry with the same mId.
    locations->appendLocation(tested);
    const QModelIndex version = locations->indexById(tested.mId, LocationModel::ServerVersionColumn);
    // A dash stands for a version not yet known. The same index is read again after the run, and
    // data() then returns the model's current value.
    EXPECT_EQ(version.data().toString(), QStringLiteral("\u2014"));
    dialog.setLocation(tested);
    dialog.show();
    // Nothing calls runTests() for this first run: a complete Location starts on its own once it
    // is set and the dialog is shown.
    ASSERT_TRUE(waitFor([&] { return finished(dialog); }));
    EXPECT_FALSE(locations->findById(tested.mId)->mServerVersion.isEmpty());
    EXPECT_EQ(version.data().toString(), locations->findById(tested.mId)->mServerVersion);
    EXPECT_EQ(cell(dialog, Stage::Connectivity, 1), QStringLiteral("pass"));
    EXPECT_EQ(cell(dialog, Stage::Upload, 1), QStringLiteral("skipped"));
    EXPECT_EQ(cell(dialog, Stage::Upload, 2), QStringLiteral("Not permitted to run upload test."));
    // The outcome cell is coloured by result: skipped takes the warning colour and pass the ok
    // colour, both looked up in the current theme.
    EXPECT_EQ(dialog.ui->results->topLevelItem(static_cast<int>(Stage::Upload))->foreground(1).color(),
              AppTheme::color("status_warn"));
    EXPECT_EQ(dialog.ui->results->topLevelItem(static_cast<int>(Stage::Download))->foreground(1).color(),
              AppTheme::color("status_ok"));
    EXPECT_EQ(cell(dialog, Stage::Download, 1), QStringLiteral("pass"));
    EXPECT_TRUE(dialog.ui->report->toPlainText().contains(QStringLiteral("Transfer finished.")));
    // Comparing the whole list also proves that one run sends exactly one message.
    EXPECT_EQ(status, QStringList{QStringLiteral("Connection test for location Remote one complete.")});

    // A second run starts from empty rows and an empty report.
    dialog.runTests();
    // These checks come straight after the call, with no event loop in between, so the reset has
    // to happen inside runTests() itself.
    EXPECT_EQ(dialog.ui->startTestButton->text(), QStringLiteral("Running Tests..."));
    EXPECT_TRUE(dialog.ui->report->toPlainText().isEmpty());
    EXPECT_TRUE(cell(dialog, Stage::Download, 1).isEmpty());
    ASSERT_TRUE(waitFor([&] { return finished(dialog); }));
}

TEST_F(ConnectionTestDialogTest, ClosingMidStageStopsLaterStages)
{
    // The delay holds the ping back, which leaves time to close the window while that stage is
    // still open.
    RemoteServer remote({"--test-delay", "send.schedulePingAsync=1500"}, true);
    ASSERT_TRUE(remote.started()) << remote.error();
    // Held by pointer so that the test can destroy the dialog in the middle of a run.
    auto dialog = std::make_unique<ConnectionTestDialog>(&parent);
    dialog->setLocation(remote.location(QStringLiteral("Remote"), fullUser()));
    dialog->show();
    // Ping follows Discovery, so a filled Discovery row means the run has moved on to the delayed
    // stage.
    ASSERT_TRUE(waitFor([&] { return !cell(*dialog, Stage::Discovery, 1).isEmpty(); }));
    // The ping is under way; closing the window ends the test after it.
    dialog.reset();
    // The running test outlives its dialog for a while. The log and the leftovers are read only
    // after it has ended, or a late command could be missed.
    ASSERT_TRUE(waitFor([] { return ConnectionTest::liveCount() == 0; }));
    const std::string commands = remote.server().commandLog();
    // The ping has to be in the log, otherwise the absence of send.createManifest would only show
    // that the run stopped too early.
    EXPECT_NE(commands.find("send.schedulePingAsync"), std::string::npos);
    EXPECT_EQ(commands.find("send.createManifest"), std::string::npos) << commands;
    // The local server takes part in the stages too, so it is checked for anything the interrupted
    // run left behind.
    const Leftovers local = leftoversOf(*LocalServer::sSingleton->connection());
    EXPECT_EQ(local.total(), 0u);
}

// The Location dialog and the Location manager sit below the diagnostics windows; their Test and
// Console entries reach them through the seam.
TEST_F(ConnectionTestDialogTest, LocationWindowsReachTheTestThroughItsSeam)
{
    // Records calls instead of opening windows, so the test sees which entry was reached, with
    // which Location and parent.
    struct Scripted : ConnectionTestUi {
        void runConnectionTest(const Location& location, QWidget* parent) override
        {
            tested.append(location.mName);
            parents.append(parent);
        }
        void openConnectionConsole(const Location& location, QWidget*) override { consoles.append(location.mName); }
        QStringList consoles;
        QStringList tested;
        QList<QWidget*> parents;
    } scripted;
    ConnectionTestUi* installed = Seam<ConnectionTestUi>::get();
    ASSERT_NE(installed, nullptr);
    Seam<ConnectionTestUi>::install(&scripted);
    Location location;
    location.mName = QStringLiteral("Archive");
    LocationDialog::runSideTrip(LocationDialog::SideTrip::Test, location, &parent);
    LocationDialog::runSideTrip(LocationDialog::SideTrip::Console, location, &parent);
    Seam<ConnectionTestUi>::install(installed);
    EXPECT_EQ(scripted.tested, QStringList{QStringLiteral("Archive")});
    // value(0) yields a null pointer for an empty list, so a call that never came fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(scripted.parents.value(0), &parent);
    EXPECT_EQ(scripted.consoles, QStringList{QStringLiteral("Archive")});
}

} // namespace
