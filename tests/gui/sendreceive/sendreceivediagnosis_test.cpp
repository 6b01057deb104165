/*
 * Runs test transfers between a remote server and Local, from the menu entries and the write check
 * behind them to the temporary file and its removal. Most page tests open a folder in both panels,
 * let a ModalScript answer the start dialog, then judge by the remote's command log, the files on
 * disk and the page's queue. Much of the work finishes through the event loop, so the tests wait
 * for conditions. The remote and its log last for the whole suite, so a count taken there can
 * include commands of earlier tests.
 */
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/sendreceive/testtransfer/testtransfers.h"
#include "ui/sendreceive/start/transferstarts.h"

#include "core/browser/tree/filebrowsermodel.h"
#include "core/common/localserver.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/sendreceive/folderwriteaccess.h"
#include "core/sendreceive/serverfilejobs.h"
#include "core/sendreceive/transferstartqueue.h"
#include "gui/browser/panelfixture.h"
#include "gui/sendreceive/startfixture.h"
#include "support/modalscript.h"
#include "support/scriptedlocationsui.h"
#include "support/scriptedquestions.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/sendreceive/testtransfer/testtransfermenu.h"
#include "ui/sendreceive/testtransfer/testtransferstartdialog.h"

#include "ui_testtransferstartdialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>

#include <fstream>
#include <sstream>

namespace {

using panel_test::PanelEnvironment;
using start_test::Command;
using start_test::commands;
using zx::velmorant::RemotePath;

// Takes the message from the first argument of each recorded signal, in the order emitted. It
// serves both the checks and the failure output.
QStringList texts(const QSignalSpy& spy)
{
    QStringList list;
    for (const QList<QVariant>& call : spy)
        list << call.at(0).value<StatusMessage>().text;
    return list;
}

// Lists bare file names, without the folder, and leaves out whatever lacks the prefix given to
// generated test files.
QStringList testFilesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("veltest_*")}, QDir::Files);
}

// The page with the remote stand-in (keeping a command log, sending slowly enough to be caught
// running) and the embedded server as the Local Location. The remote logs in as a user who may
// start transfers.
class SendReceiveDiagnosisTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        browser_test::BrowserServer::Options remote;
        remote.commandLog = true;
        // 4000 kbit/s: a 1 MB test ends in about two seconds, a large one runs until cancelled.
        remote.extraArguments = {"--test-send-rate", "4000"};
        sEnvironment = new PanelEnvironment(remote);
    }
    static void TearDownTestSuite()
    {
        delete sEnvironment;
        sEnvironment = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(sEnvironment->ready()) << sEnvironment->error();
        QSettings().clear();
        // The dialog keeps these choices in static members, so one test's ticks and size would
        // carry over into the next. Index 0 is the 1 MB size that the menu test expects without
        // choosing anything.
        TestTransferStartDialog::sLastSizeIndex = 0;
        TestTransferStartDialog::sDisableRead = false;
        TestTransferStartDialog::sDisableWrite = false;
        // Points at the Location held by the model, so the changes below apply to what the panels
        // use. They are made before the page is built.
        Location* remote = LocationModel::sSingleton->findById(sEnvironment->remoteId());
        remote->mLogin = LoginCredentials(false, test_support::adminUser().name, "",
                                          PrivateString::encryptString(test_support::adminUser().password));
        // Differs from the 3 that a test transfer sends to the server, so the tests can tell which
        // of the two values they see.
        remote->mTransferFlags = 0x4;
        TransfersMonitor::sSingleton = TransfersMonitor::make();
        mPage = std::make_unique<SendReceiveWidget>();
        // A folder of its own keeps leftovers of one test out of another's file list. It is
        // created right away because open() has to navigate into it.
        mLocalFolder = QDir(sEnvironment->home()).filePath(QStringLiteral("tests-%1").arg(++sRuns));
        QDir().mkpath(mLocalFolder);
    }

    void TearDown() override
    {
        // Destroyed before the monitor singleton, the reverse of the order in SetUp.
        mPage.reset();
        TransfersMonitor::sSingleton.reset();
    }

    // Selects the Location, connects, waits for the browser to settle and then navigates; each
    // step relies on the one before. It returns void because gtest's ASSERT macros require that,
    // and a failed one leaves this function but not the calling test.
    static void open(LocationPanel* panel, const Location::ID& id, const QString& folder)
    {
        panel->locationSelector()->setCurrentLocationId(id);
        panel->pageStack()->setCurrentIndex(LocationPanel::kBrowserPage);
        // A panel can be connected already, as when a test opens a second folder on the same side,
        // and then the button must not be clicked again.
        if (panel->connectionState() != connection_state::Connected)
            panel->connectButton()->click();
        ASSERT_TRUE(waitFor([&] { return panel->connectionState() == connection_state::Connected; }));
        // Being connected does not mean the model is idle, so its pending work is awaited before
        // navigating.
        ASSERT_TRUE(waitFor([&] { return !panel->browser()->fileBrowserModel()->isWaiting(); }));
        ASSERT_TRUE(panel->browser()->fileBrowserModel()->navigateTo(RemotePath(folder.toStdString())));
    }

    // Left: the remote's "/data/in"; right: a folder of Local.
    void openBothSides()
    {
        open(mPage->leftPanel(), sEnvironment->remoteId(), QStringLiteral("/data/in"));
        open(mPage->rightPanel(), Location::sLocalId, mLocalFolder);
    }

    std::vector<Command> remoteCommands(const std::vector<std::string>& names)
    {
        return commands(sEnvironment->remote().server(), names);
    }

    // Starts the next test dialog with what the step sets.
    static ModalScript::Step startWith(std::function<void(TestTransferStartDialog&)> set = {})
    {
        // Captures the function by value, because the step runs when the dialog appears, after
        // startWith() has returned. The choices are made before the click, which ends the dialog.
        return [set](QWidget* shown) {
            auto* dialog = qobject_cast<TestTransferStartDialog*>(shown);
            ASSERT_NE(dialog, nullptr);
            if (set)
                set(*dialog);
            dialog->ui->startButton->click();
        };
    }

    // Asks for no running start, an empty queue and no file job. The file is removed after the
    // transfer has ended, so the first two alone would be true too early. All three also hold
    // before a test has begun, so callers first make sure that it has.
    bool testOver()
    {
        return mPage->starts()->started().empty() && mPage->starts()->queue()->isEmpty()
            && mPage->testTransfers()->fileJobs()->runningCount() == 0;
    }

    static inline PanelEnvironment* sEnvironment = nullptr;
    static inline int sRuns = 0;
    std::unique_ptr<SendReceiveWidget> mPage;
    QString mLocalFolder;
};

TEST_F(SendReceiveDiagnosisTest, TheMenuSaysWhyATestCannotRunAndWaitsForTheWriteCheck)
{
    QAction* leftToRight = mPage->testTransfers()->menu()->action(true);
    QAction* rightToLeft = mPage->testTransfers()->menu()->action(false);
    // One side without a folder is enough to block both directions, and both entries give the same
    // reason.
    mPage->rightPanel()->showEmptyPage();
    mPage->testTransfers()->showMenu();
    EXPECT_FALSE(leftToRight->isEnabled());
    EXPECT_EQ(leftToRight->text(), "Test transfer (left to &right) - open a folder on both sides first");
    EXPECT_EQ(rightToLeft->text(), "Test transfer (right to &left) - open a folder on both sides first");
    mPage->testTransfers()->testMenu()->hide();

    openBothSides();
    // The entry is read straight after this call with no wait between, since the answers could
    // otherwise have replaced the note already.
    mPage->testTransfers()->showMenu();
    // The checks run on connections of their own: meanwhile the entries wait with a note.
    EXPECT_FALSE(leftToRight->isEnabled());
    EXPECT_EQ(leftToRight->text(), "Test transfer (left to &right) - checking write access...");
    // The answers are applied through the event loop: wait for what the entries show.
    ASSERT_TRUE(waitFor([&] { return leftToRight->isEnabled() && rightToLeft->isEnabled(); }))
        << leftToRight->text().toStdString() << " / " << rightToLeft->text().toStdString();
    EXPECT_EQ(leftToRight->text(), "Test transfer (left to &right)");
    EXPECT_EQ(leftToRight->toolTip(), "Launch a test transfer from left panel to right with a temporary file.");
    EXPECT_EQ(rightToLeft->text(), "Test transfer (right to &left)");
    mPage->testTransfers()->testMenu()->hide();
}

// Needs no server, hence no fixture: a null connection and one that was never opened both give 2,
// distinct from the 0 of a writable folder.
TEST(FolderWriteAccess, AnswersTwoWhenItCannotTell)
{
    EXPECT_EQ(checkFolderWriteAccess(nullptr, RemotePath("/data")), 2);
    const auto closed = zx::velmorant::makeSharedApi();
    EXPECT_EQ(checkFolderWriteAccess(closed, RemotePath("/data")), 2);
}

TEST_F(SendReceiveDiagnosisTest, FolderWriteAccessOfARealFolder)
{
    const zx::velmorant::SharedApi api = sEnvironment->remote().login();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(checkFolderWriteAccess(api, RemotePath("/data/in")), 0);
    // Even on a working connection, an empty path and a missing folder give 2, so this result says
    // nothing about permissions.
    EXPECT_EQ(checkFolderWriteAccess(api, RemotePath("")), 2);
    EXPECT_EQ(checkFolderWriteAccess(api, RemotePath("/data/none/such")), 2);
}

// From the menu: the file is made on the sender, sent as a test, and removed from both sides
// once the transfer has ended.
TEST_F(SendReceiveDiagnosisTest, ATestFromTheMenuSendsAGeneratedFileAndRemovesItAfterwards)
{
    openBothSides();
    QSignalSpy errors(mPage.get(), &SendReceiveWidget::statusError);
    QSignalSpy warnings(mPage.get(), &SendReceiveWidget::statusWarning);
    // Has to exist before the trigger, because the modal dialog is answered while trigger() is
    // still running; done() is therefore 1 as soon as it returns.
    ModalScript script({startWith()});
    mPage->testTransfers()->menu()->action(true)->trigger();
    ASSERT_EQ(script.done(), 1);

    // An error ends the wait as well, and the warnings are printed if neither arrives.
    ASSERT_TRUE(waitFor([&] { return !remoteCommands({"send.createTransfer"}).empty() || !errors.isEmpty(); }))
        << texts(warnings).join('\n').toStdString();
    ASSERT_TRUE(errors.isEmpty()) << texts(errors).join('\n').toStdString();
    const std::vector<Command> made = remoteCommands({"mkFileAsync"});
    // Counts over the log of the shared remote, so a test that makes a file must not run before
    // this one in the same suite.
    ASSERT_EQ(made.size(), 1u);
    const QString path = made[0].parameters.value("path").toString();
    // The name is made of the prefix, a size tag, twelve hex digits and the ending, for example
    // veltest_1m_0123456789ab.tmp, directly in the sender's open folder.
    EXPECT_TRUE(QRegularExpression("^/data/in/veltest_1m_[0-9a-f]{12}\\.tmp$").match(path).hasMatch())
        << path.toStdString();
    // 1024 * 1024 bytes, the size at index 0 of the dialog.
    EXPECT_EQ(made[0].parameters.value("size").toDouble(), 1048576.0);
    EXPECT_TRUE(made[0].parameters.value("modifyExisting").toBool());

    const QJsonObject created = remoteCommands({"send.createTransfer"}).front().parameters;
    EXPECT_EQ(created.value("transferFlags").toInt(), 3) << "the test's own switches";
    // The default of -1 tells a missing key from a 0 that was really sent.
    EXPECT_EQ(created.value("checkpointFrequencySeconds").toInt(-1), 0);
    EXPECT_FALSE(created.contains("destinationPath"));
    const QJsonObject userData = created.value("userData").toObject();
    EXPECT_EQ(userData.value("testTransfer").toString(), "1");
    EXPECT_EQ(userData.value("name").toString(), "Test transfer to Local");

    ASSERT_TRUE(waitFor([&] { return testOver(); }));
    const QString fileName = path.section('/', -1);
    // Checked on disk and only after testOver(), because the removal is a job that follows the end
    // of the transfer.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(sEnvironment->remote().local("in/")) + fileName));
    EXPECT_TRUE(testFilesIn(mLocalFolder).isEmpty()) << testFilesIn(mLocalFolder).join(',').toStdString();
    // Shows that the sender's copy was removed by a command to the server.
    EXPECT_FALSE(remoteCommands({"rmAsync"}).empty());
}

// A swapped test with both switches off: no file is made, the entry goes the other way, and the
// flags still come from the Location named as sender.
TEST_F(SendReceiveDiagnosisTest, ASwappedTestWithoutReadsOrWrites)
{
    openBothSides();
    // Earlier tests may have made files on the same remote, so the last check compares with this
    // count.
    const size_t madeBefore = remoteCommands({"mkFileAsync"}).size();
    ModalScript script({startWith([](TestTransferStartDialog& dialog) {
        EXPECT_TRUE(dialog.ui->swapButton->isEnabled());
        dialog.ui->swapButton->click();
        // A ticked box turns the operation off, as the name "(no read, no write)" and the missing
        // file show.
        dialog.ui->readCheckBox->setChecked(true);
        dialog.ui->writeCheckBox->setChecked(true);
    })});
    mPage->testTransfers()->startTestTransfer(mPage->leftPanel(), mPage->rightPanel(), RemotePath(mLocalFolder.toStdString()));
    ASSERT_EQ(script.done(), 1);
    // Can be read at once: with reading off there is no file to make first, so the entry is queued
    // by the time the call returns.
    const TransferRequestParamsPtr entry = mPage->starts()->current();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->sendingPanel.data(), mPage->rightPanel());
    EXPECT_EQ(entry->receivingPanel.data(), mPage->leftPanel());
    EXPECT_EQ(entry->sendLocationId, Location::sLocalId);
    EXPECT_EQ(entry->recvLocationId, sEnvironment->remoteId());
    // The value SetUp gave the remote, which is the left panel passed as sender, although Local
    // sends after the swap.
    EXPECT_EQ(entry->transferFlags, 0x4) << "the flags of the Location named as sender";
    EXPECT_TRUE(entry->keepAfterArrival);
    // The transfer's name follows the swap and names the new receiver, while the display name
    // stays the same plain text.
    EXPECT_EQ(entry->request->transferName(), "Test transfer to Remote (no read, no write)");
    EXPECT_EQ(entry->displayName(), "Test transfer");
    ASSERT_TRUE(waitFor([&] { return testOver(); }));
    EXPECT_EQ(remoteCommands({"mkFileAsync"}).size(), madeBefore) << "reading off: no file";
}

// A cancelled test leaves no file behind either.
TEST_F(SendReceiveDiagnosisTest, ACancelledTestRemovesItsFile)
{
    openBothSides();
    // Picks a size that is still being sent at the slowed rate when the cancel comes; the default
    // 1 MB could be over by then.
    ModalScript script({startWith([](TestTransferStartDialog& dialog) { dialog.ui->sizeComboBox->setCurrentIndex(2); })});
    mPage->testTransfers()->menu()->action(true)->trigger();
    ASSERT_EQ(script.done(), 1);
    std::string id;
    ASSERT_TRUE(waitFor([&] {
        // Stays empty until the start has moved from the queue to the started ones; its key is the
        // id the monitor is asked for below.
        for (const auto& started : mPage->starts()->started())
            id = started.first;
        return !id.empty();
    }));
    // The log also holds the files of earlier tests, and the last entry is the one made here.
    const QString path = remoteCommands({"mkFileAsync"}).back().parameters.value("path").toString();
    const QString onDisk = QString::fromStdString(sEnvironment->remote().local("in/")) + path.section('/', -1);
    // Without this the final check would prove nothing, as a file that never existed is missing
    // too.
    EXPECT_TRUE(QFile::exists(onDisk));
    // The record can exist before it has a transferId. Waiting for one makes sure that the cancel
    // meets a transfer that has really been created.
    ASSERT_TRUE(waitFor([&] {
        const auto record = TransfersMonitor::sSingleton->transfer(id);
        return record && !record->transferId.empty();
    }));
    TransfersMonitor::sSingleton->cancelTransfer(id);
    ASSERT_TRUE(waitFor([&] { return testOver(); }));
    EXPECT_FALSE(QFile::exists(onDisk));
}

TEST_F(SendReceiveDiagnosisTest, AFileThatCannotBeMadeIsReportedAndNothingIsQueued)
{
    openBothSides();
    QSignalSpy warnings(mPage.get(), &SendReceiveWidget::statusWarning);
    ModalScript script({startWith()});
    // A receiving folder is only a name here; the sending folder is gone by the time of the test.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(sEnvironment->remote().local("gone"))));
    // Navigation needs an existing folder, so it is made first and deleted on disk afterwards,
    // which leaves the panel on a path that is gone.
    open(mPage->leftPanel(), sEnvironment->remoteId(), QStringLiteral("/data/gone"));
    ASSERT_TRUE(QDir(QString::fromStdString(sEnvironment->remote().local("gone"))).removeRecursively());
    mPage->testTransfers()->startTestTransfer(mPage->leftPanel(), mPage->rightPanel(), RemotePath(mLocalFolder.toStdString()));
    ASSERT_EQ(script.done(), 1);
    // The dialog closes before the file job has failed, so the warning has to be awaited.
    ASSERT_TRUE(waitFor([&] { return !warnings.isEmpty(); }));
    // Compares only the fixed beginning; what follows the colon is the reason and is not pinned
    // down here.
    EXPECT_TRUE(texts(warnings).first().startsWith("Cannot create the test file in \"/data/gone\" on \"Remote\": "))
        << texts(warnings).first().toStdString();
    // The file comes before the queue entry, so a failure to make it leaves neither a waiting nor
    // a current start.
    EXPECT_TRUE(mPage->starts()->queue()->isEmpty());
    EXPECT_EQ(mPage->starts()->current(), nullptr);
}

} // namespace
