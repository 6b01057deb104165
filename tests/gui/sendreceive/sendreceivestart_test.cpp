/*
 * Drives the send and receive page through drops, previews and re-sends, and checks what is
 * queued, kept pending, reported and finally written to disk. The usual path begins with a
 * pathsDropped signal from a panel's drop zone, which either opens a TransferStartDialog, answered
 * by a ModalScript, or goes straight to the start queue. Outcomes are read from the page's drops()
 * and starts(), its status signals and the drop folder. The environment with the remote server is
 * shared by the suite, while page, monitor and drop folder are new for each test. A script must
 * exist before the drop that opens its dialog.
 */
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/sendreceive/start/dropstarts.h"
#include "ui/sendreceive/start/transferstarts.h"

#include "core/browser/sendlist/filesmodel.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/sendreceive/transferqueuereports.h"
#include "core/sendreceive/transferstartqueue.h"
#include "gui/browser/panelfixture.h"
#include "support/modalscript.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/sendlist/filetreepaddinglabel.h"
#include "ui/sendreceive/transferstartdialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>

#include <fstream>
#include <sstream>

namespace {

using panel_test::PanelEnvironment;

// Returns an empty string for a file that cannot be opened, so the waits below may poll a path
// before the transfer has created it. A half-written file simply differs from the expected text
// and the wait goes on.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Reads the first argument of each recorded call as a StatusMessage, in the order of emission, so
// it suits spies on statusMessage, statusWarning and statusError.
QStringList texts(const QSignalSpy& spy)
{
    QStringList list;
    for (const QList<QVariant>& call : spy)
        list << call.at(0).value<StatusMessage>().text;
    return list;
}

// The page with the remote stand-in in the left panel and the Local Location in the right one;
// drops land in the right panel, in a folder below the test's home folder. The remote Location
// logs in as a user who may start transfers.
class SendReceiveStartTest : public ::testing::Test {
protected:
    // One environment serves the whole suite: what a test changes in the remote's files or its
    // Location is still there for the next test unless it is set again or undone.
    static void SetUpTestSuite() { sEnvironment = new PanelEnvironment; }
    static void TearDownTestSuite()
    {
        delete sEnvironment;
        sEnvironment = nullptr;
    }

    void SetUp() override
    {
        // If this fails, gtest skips the test body but still runs TearDown(), where both resets
        // then meet pointers that may be null, which smart pointers accept.
        ASSERT_TRUE(sEnvironment->ready()) << sEnvironment->error();
        // Must come before the page is built, so that a choice stored by an earlier test cannot
        // decide whether a preview opens.
        QSettings().clear();
        Location* remote = LocationModel::sSingleton->findById(sEnvironment->remoteId());
        remote->mLogin = LoginCredentials(false, test_support::adminUser().name, "",
                                          PrivateString::encryptString(test_support::adminUser().password));
        // A server recent enough for the urgency choice.
        remote->mApiVersion = 60;
        // Installed before the page is built. TearDown() goes the other way round, page first and
        // monitor second, so the page does not outlive the monitor it was built with.
        TransfersMonitor::sSingleton = TransfersMonitor::make();
        mPage = std::make_unique<SendReceiveWidget>();
        mPage->leftPanel()->locationSelector()->setCurrentLocationId(sEnvironment->remoteId());
        mPage->rightPanel()->locationSelector()->setCurrentLocationId(Location::sLocalId);
        // The counter is static and raised before use: the first test drops into drop-1, the next
        // into drop-2. A file that arrived in one test therefore cannot satisfy the wait of
        // another.
        mDropFolder = QDir(sEnvironment->home()).filePath(QStringLiteral("drop-%1").arg(++sDrops)).toStdString();
        QDir().mkpath(QString::fromStdString(mDropFolder));
    }

    void TearDown() override
    {
        mPage.reset();
        TransfersMonitor::sSingleton.reset();
    }

    // A file of the remote stand-in's data root, dropped into the drop folder.
    FilesData item(const std::string& relative) const
    {
        FilesData data;
        data.path = "/data/" + relative;
        // Only the file name survives in the target: in/a.txt is read from /data/in/a.txt and
        // lands as a.txt directly in the drop folder.
        data.logicalPath = mDropFolder + "/" + boost::filesystem::path(relative).filename().string();
        data.type = FilesData::FileType;
        return data;
    }

    void drop(const QList<FilesData>& items, Qt::KeyboardModifiers modifiers)
    {
        // Sends the drop zone's own signal instead of simulating a drag. The tests read the
        // script's count and the panel's state right after this returns, so a preview has to open
        // and close within the call.
        emit mPage->rightPanel()->dropZone()->pathsDropped(items, modifiers);
    }

    QList<FilesData> pendingItems() const
    {
        QList<FilesData> items;
        mPage->rightPanel()->filesModel()->topLevelItems(items);
        return items;
    }

    // Ends the next preview with a code, after an optional look at it.
    static ModalScript::Step endWith(int code, std::function<void(TransferStartDialog&)> look = {})
    {
        // Both values are captured by copy because the step runs later, when the dialog opens and
        // endWith() has long returned. Locals that look refers to must live until the script has
        // run.
        return [code, look](QWidget* dialog) {
            auto* preview = qobject_cast<TransferStartDialog*>(dialog);
            // A failed assertion leaves only this lambda: for a dialog of another type neither
            // look nor done() runs.
            ASSERT_NE(preview, nullptr);
            if (look)
                look(*preview);
            // Closes the dialog with the given result without pressing a button. In these tests
            // kAddFiles keeps the items, kCancel discards them, Accepted starts them, and
            // Rejected, the result of Escape, leaves kept items pending.
            preview->done(code);
        };
    }

    static inline PanelEnvironment* sEnvironment = nullptr;
    static inline int sDrops = 0;
    std::unique_ptr<SendReceiveWidget> mPage;
    std::string mDropFolder;
};

TEST_F(SendReceiveStartTest, ThePreviewFollowsTheModifiersAndTheSetting)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool startImmediately;
        bool preview;
    };
    // Shift forces the preview, even with the setting on or Ctrl held too; Ctrl alone skips it;
    // without a modifier the setting decides. The three preview rows come first, so their check
    // for an unchanged queue runs before the last two rows start anything.
    const Case cases[] = {{Qt::NoModifier, false, true},
                          {Qt::ShiftModifier, true, true},
                          {Qt::ShiftModifier | Qt::ControlModifier, false, true},
                          {Qt::NoModifier, true, false},
                          {Qt::ControlModifier, false, false}};
    for (const Case& c : cases) {
        mPage->setStartImmediately(c.startImmediately);
        QSignalSpy warnings(mPage.get(), &SendReceiveWidget::statusWarning);
        // Adds waiting and started entries, so an entry that moves from one group to the other
        // leaves the sum as it was, while a new entry would raise it.
        const int queued = int(mPage->starts()->queue()->entries().size()) + int(mPage->starts()->started().size());
        // Installed for the rows without a preview as well: there done() has to stay 0, which
        // shows that no dialog used the step.
        ModalScript script({endWith(TransferStartDialog::kCancel)});
        drop({item("in/a.txt")}, c.modifiers);
        EXPECT_EQ(script.done(), c.preview ? 1 : 0) << int(c.modifiers);
        if (c.preview) {
            EXPECT_EQ(texts(warnings), QStringList{"Transfer cancelled."});
            EXPECT_EQ(int(mPage->starts()->queue()->entries().size()) + int(mPage->starts()->started().size()), queued);
        } else {
            EXPECT_NE(mPage->starts()->current(), nullptr);
            EXPECT_TRUE(pendingItems().isEmpty()) << "the panel's list goes with the start";
        }
    }
}

TEST_F(SendReceiveStartTest, KeptItemsStayPendingWithTheirOptionsUntilDiscarded)
{
    QSignalSpy messages(mPage.get(), &SendReceiveWidget::statusMessage);
    QSignalSpy warnings(mPage.get(), &SendReceiveWidget::statusWarning);
    {
        // The options are changed while the dialog is open, before done(kAddFiles) closes it. They
        // must then turn up in pendingParams() and again in the second preview.
        ModalScript script({endWith(TransferStartDialog::kAddFiles, [](TransferStartDialog& dialog) {
            dialog.findChild<QComboBox*>("urgencyOptions")->setCurrentText("low");
            dialog.findChild<QCheckBox*>("preserveMTimeFlag")->setChecked(true);
        })});
        drop({item("in/a.txt")}, Qt::ShiftModifier);
        ASSERT_EQ(script.done(), 1);
    }
    EXPECT_EQ(texts(messages).last(), "File list preserved. New drops will add files to the transfer.");
    EXPECT_TRUE(mPage->drops()->keepPending());
    EXPECT_TRUE(mPage->queueButton()->isEnabled());
    EXPECT_EQ(pendingItems().size(), 1);
    ASSERT_NE(mPage->drops()->pendingParams(), nullptr);
    EXPECT_EQ(mPage->drops()->pendingParams()->urgency, "low");

    // The second drop previews both items with the kept options; Escape keeps them pending.
    {
        // Filled while the dialog is open and checked after the drop has returned, so they are
        // declared outside the lambda.
        int count = 0;
        QString urgency;
        int flags = 0;
        QString cancelText;
        ModalScript script({endWith(QDialog::Rejected, [&](TransferStartDialog& dialog) {
            count = int(dialog.topLevelItems().size());
            urgency = dialog.urgency();
            flags = dialog.transferFlags();
            cancelText = dialog.findChild<QPushButton*>("cancelButton")->text();
        })});
        drop({item("x.txt")}, Qt::NoModifier);
        ASSERT_EQ(script.done(), 1);
        // One item kept from the first drop plus the one just dropped.
        EXPECT_EQ(count, 2);
        EXPECT_EQ(urgency, "low");
        // Compares the 0x4 bit alone, so other flags set in the preview do not affect the result.
        EXPECT_EQ(flags & 0x4, 0x4);
        EXPECT_EQ(cancelText, "Discard pending files");
    }
    EXPECT_EQ(texts(messages).last(), "File list preserved. New drops will add files to the transfer.");
    EXPECT_EQ(pendingItems().size(), 2);
    EXPECT_EQ(mPage->drops()->pendingParams()->urgency, "low");

    // The pending button reopens the preview; discarding ends the keeping.
    {
        ModalScript script({endWith(TransferStartDialog::kCancel)});
        // Opens the preview with no new drop. The kCancel result must then undo all that the
        // keeping had set: the flag, the button's enabled state, the panel's list and the stored
        // parameters.
        mPage->queueButton()->click();
        ASSERT_EQ(script.done(), 1);
    }
    EXPECT_EQ(texts(warnings).last(), "Transfer cancelled.");
    EXPECT_FALSE(mPage->drops()->keepPending());
    EXPECT_FALSE(mPage->queueButton()->isEnabled());
    EXPECT_TRUE(pendingItems().isEmpty());
    EXPECT_EQ(mPage->drops()->pendingParams(), nullptr);
}

// A re-send replaces the latest entry while items wait: the pending button still reopens the
// kept items in their panel, never the re-send's.
TEST_F(SendReceiveStartTest, ThePendingEntryIsKeptApartFromTheLatestStart)
{
    {
        ModalScript script({endWith(TransferStartDialog::kAddFiles)});
        drop({item("in/a.txt")}, Qt::NoModifier);
    }
    auto finished = std::make_shared<monitor::Transfer>();
    finished->transferId = "old";
    // A re-send needs both ends: the sender from the reporting server and the receiver from
    // recvLocationId, an id string in braces. Without the latter it is turned away, as
    // ReSendsThatCannotStartSaySo checks.
    finished->reportingServer.locationId = sEnvironment->remoteId();
    finished->userData["recvLocationId"] = Location::sLocalId.toString(QUuid::WithBraces).toStdString();
    mPage->resendTransfer(finished);
    // The precondition of this test: unless the latest start is another entry than the pending
    // one, reopening the right one would prove nothing.
    ASSERT_NE(mPage->starts()->current(), mPage->drops()->pendingParams());

    int count = 0;
    ModalScript script({endWith(QDialog::Rejected, [&](TransferStartDialog& dialog) {
        count = int(dialog.topLevelItems().size());
    })});
    mPage->drops()->reopenPendingTransfer();
    ASSERT_EQ(script.done(), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(pendingItems().size(), 1);
}

// A start without the preview takes the pending items along: none are left to reopen.
TEST_F(SendReceiveStartTest, AStartWithoutPreviewTakesThePendingItemsAlong)
{
    {
        ModalScript script({endWith(TransferStartDialog::kAddFiles)});
        drop({item("in/a.txt")}, Qt::NoModifier);
    }
    ASSERT_TRUE(mPage->drops()->keepPending());
    // Ctrl skips the preview, so no script is needed here. The new entry must carry two files, the
    // kept in/a.txt and this x.txt.
    drop({item("x.txt")}, Qt::ControlModifier);
    ASSERT_NE(mPage->starts()->current(), nullptr);
    EXPECT_EQ(mPage->starts()->current()->files.size(), 2);
    EXPECT_FALSE(mPage->drops()->keepPending());
    EXPECT_EQ(mPage->drops()->pendingParams(), nullptr);
    EXPECT_TRUE(pendingItems().isEmpty());
    ModalScript script({endWith(TransferStartDialog::kCancel)});
    mPage->drops()->reopenPendingTransfer();
    // Gives a preview that was only scheduled the chance to open, so the count of 0 below covers a
    // late dialog too.
    QCoreApplication::processEvents();
    EXPECT_EQ(script.done(), 0) << "nothing to reopen";
}

// Each panel keeps its own items: a discard or a start on the other panel leaves them waiting,
// the pending button still reopens them, and they never travel with the other panel's drop.
TEST_F(SendReceiveStartTest, EachPanelKeepsItsOwnPendingItems)
{
    {
        ModalScript script({endWith(TransferStartDialog::kAddFiles)});
        drop({item("in/a.txt")}, Qt::NoModifier);
        ASSERT_EQ(script.done(), 1);
    }
    ASSERT_EQ(pendingItems().size(), 1);
    // A drop in the opposite direction: the item comes from the Local Location on the right, and
    // its target is a path on the remote.
    const auto dropLeft = [&](Qt::KeyboardModifiers modifiers) {
        FilesData local;
        local.path = mDropFolder;
        local.logicalPath = "/data/in/b.txt";
        local.type = FilesData::FileType;
        emit mPage->leftPanel()->dropZone()->pathsDropped({local}, modifiers);
    };
    const auto leftItems = [&] {
        QList<FilesData> items;
        mPage->leftPanel()->filesModel()->topLevelItems(items);
        return items;
    };

    // Discarded on the left: the right panel's items still wait.
    {
        int shown = 0;
        ModalScript script({endWith(TransferStartDialog::kCancel, [&](TransferStartDialog& dialog) {
            shown = int(dialog.topLevelItems().size());
        })});
        dropLeft(Qt::NoModifier);
        ASSERT_EQ(script.done(), 1);
        EXPECT_EQ(shown, 1) << "the left preview shows only the left drop";
    }
    // Still true because the right panel has an entry, although the left panel's was just
    // discarded. pendingOf() tells the panels apart.
    EXPECT_TRUE(mPage->drops()->keepPending());
    EXPECT_NE(mPage->drops()->pendingOf(mPage->rightPanel()), nullptr);
    EXPECT_EQ(mPage->drops()->pendingOf(mPage->leftPanel()), nullptr);
    EXPECT_TRUE(mPage->queueButton()->isEnabled());
    EXPECT_EQ(pendingItems().size(), 1);
    EXPECT_TRUE(leftItems().isEmpty());

    // Kept on the left as well, then started there: the right panel's entry is untouched.
    {
        // With items kept in both panels, pendingParams() is the entry kept last, here the left
        // one. Once that is started it falls back to the right panel's entry, so the order of the
        // two drops matters for the checks that follow.
        ModalScript script({endWith(TransferStartDialog::kAddFiles)});
        dropLeft(Qt::NoModifier);
        ASSERT_EQ(script.done(), 1);
    }
    EXPECT_EQ(mPage->drops()->pendingParams(), mPage->drops()->pendingOf(mPage->leftPanel())) << "the button reopens the latest";
    {
        ModalScript script({endWith(QDialog::Accepted)});
        mPage->queueButton()->click();
        ASSERT_EQ(script.done(), 1);
    }
    EXPECT_EQ(mPage->drops()->pendingOf(mPage->leftPanel()), nullptr);
    EXPECT_TRUE(leftItems().isEmpty());
    ASSERT_NE(mPage->drops()->pendingParams(), nullptr);
    EXPECT_EQ(mPage->drops()->pendingParams(), mPage->drops()->pendingOf(mPage->rightPanel()));

    // The button reopens the right panel's item alone.
    int reopened = 0;
    ModalScript script({endWith(QDialog::Rejected, [&](TransferStartDialog& dialog) {
        reopened = int(dialog.topLevelItems().size());
    })});
    mPage->drops()->reopenPendingTransfer();
    ASSERT_EQ(script.done(), 1);
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(pendingItems().size(), 1);
}

TEST_F(SendReceiveStartTest, ADropBetweenUnknownLocationsIsIgnoredWithAWarning)
{
    QSignalSpy warnings(mPage.get(), &SendReceiveWidget::statusWarning);
    // The sender is a new random id, which no Location in the model has. Ctrl means there is no
    // preview to answer, so a request that got past the check would show up in the queue.
    mPage->startTransfer(mPage->rightPanel(), QUuid::createUuid(), Location::sLocalId, {item("in/a.txt")},
                         mDropFolder, Qt::ControlModifier);
    EXPECT_EQ(texts(warnings), QStringList{"Transfer not started: a Location of the panels is no longer known."});
    EXPECT_TRUE(mPage->starts()->queue()->isEmpty());
    EXPECT_EQ(mPage->starts()->pendingCount(), 0);
}

TEST_F(SendReceiveStartTest, ReSendsThatCannotStartSaySo)
{
    QSignalSpy warnings(mPage.get(), &SendReceiveWidget::statusWarning);
    auto record = std::make_shared<monitor::Transfer>();
    record->reportingServer.locationId = sEnvironment->remoteId();
    mPage->resendTransfer(record);
    // The same record again, still without receiver data. Its message now speaks of the diagnosis
    // test, so that check comes before the one for the receiver.
    record->userData["testTransfer"] = "1";
    mPage->resendTransfer(record);
    EXPECT_EQ(texts(warnings), (QStringList{"Cannot start re-transfer: missing receiver data.",
                                            "Cannot re-send a diagnosis test transfer."}));
    EXPECT_TRUE(mPage->starts()->queue()->isEmpty());
}

TEST_F(SendReceiveStartTest, ThePendingCountNeverGoesBelowZero)
{
    // Takes 3 from a count of 0: the result has to stay 0 rather than become -3, and the button's
    // text must not show a minus sign either.
    mPage->starts()->decreasePendingCount(3);
    EXPECT_EQ(mPage->starts()->pendingCount(), 0);
    EXPECT_EQ(mPage->queueButton()->text().contains('-'), false);
}

// Two quick drops: two entries; the second request starts only after the first one's completion
// was handled. Both transfers start, are handed to the monitor, and the files arrive.
TEST_F(SendReceiveStartTest, TwoQuickDropsStartInOrderAndTheFilesArrive)
{
    const std::string second = sEnvironment->remote().local("in/b.bin");
    // Written into the remote's data root before the drop, since item() only names a file and does
    // not create it.
    browser_test::writeFile(second, std::string(70000, 'b'));
    // Starts and completions go into one list, so it shows their order relative to each other,
    // which two separate spies would not.
    QStringList order;
    QObject::connect(mPage->starts()->queue(), &TransferStartQueue::requestStarted, mPage.get(),
            [&](const TransferRequestParamsPtr& entry) { order << "started " + entry->displayName(); });
    QObject::connect(mPage->starts()->queue(), &TransferStartQueue::requestCompleted, mPage.get(),
            [&](const TransferRequestParamsPtr& entry, int) { order << "completed " + entry->displayName(); });
    QSignalSpy messages(mPage.get(), &SendReceiveWidget::statusMessage);
    QSignalSpy errors(mPage.get(), &SendReceiveWidget::statusError);
    // Only watched transfers report their end.
    QSignalSpy finished(TransfersMonitor::sSingleton.get(), &TransfersMonitor::transferFinished);

    drop({item("in/a.txt")}, Qt::ControlModifier);
    drop({item("in/b.bin")}, Qt::ControlModifier);
    // Checked before the first waitFor(), while both entries are still queued and the second one's
    // request must not run yet.
    ASSERT_EQ(mPage->starts()->queue()->entries().size(), 2);
    EXPECT_EQ(mPage->starts()->pendingCount(), 2);
    EXPECT_FALSE(mPage->starts()->queue()->entries().at(1)->request->isRunning());

    // Ends at four log lines, a start and a completion for each entry, or at the first error, so a
    // refused start shows its message at once instead of running into the time limit.
    ASSERT_TRUE(waitFor([&] { return order.size() == 4 || !errors.isEmpty(); })) << order.join(", ").toStdString();
    ASSERT_TRUE(errors.isEmpty()) << texts(errors).join('\n').toStdString();
    EXPECT_EQ(order, (QStringList{"started \"/data/in/a.txt\"", "completed \"/data/in/a.txt\"",
                                  "started \"/data/in/b.bin\"", "completed \"/data/in/b.bin\""}));

    QStringList started = texts(messages).filter("Transfer started");
    ASSERT_EQ(started.size(), 2);
    EXPECT_TRUE(started[0].startsWith("'\"/data/in/a.txt\"': Transfer started (")) << started[0].toStdString();
    const StatusMessage first = messages.at(messages.size() - 2).at(0).value<StatusMessage>();
    // Takes the transfer id out of the text: from "Transfer started (abc)" section() keeps what
    // follows the first opening parenthesis, "abc)", and chopped(1) drops the last character,
    // leaving "abc". This relies on a display name without an opening parenthesis.
    const QString id = first.text.section('(', 1).chopped(1);
    EXPECT_EQ(first.linkText, "Click to monitor Transfer");
    EXPECT_EQ(first.linkTarget, "monitorTransfer:" + id);

    TransfersMonitor& monitor = *TransfersMonitor::sSingleton;
    EXPECT_TRUE(monitor.isMonitoring(sEnvironment->remoteId()));
    EXPECT_TRUE(monitor.isMonitoring(Location::sLocalId));
    // The start put the transfer in the watched set, so its end is reported, as complete.
    const auto finishedOk = [&] {
        // Reports of other transfers are passed over, and the first one with this id decides.
        // While none has come the lambda gives false and waitFor() asks again.
        for (const QList<QVariant>& call : finished) {
            if (call.at(0).value<zx::velmorant::TransferId>() == id.toStdString())
                return call.at(1).value<monitor::Status>() == monitor::Complete;
        }
        return false;
    };
    EXPECT_TRUE(waitFor(finishedOk)) << finished.size();

    // The two transfers run side by side once started: either may land first.
    EXPECT_TRUE(waitFor([&] { return readFile(mDropFolder + "/b.bin") == std::string(70000, 'b'); }));
    EXPECT_TRUE(waitFor([&] { return readFile(mDropFolder + "/a.txt") == "hello"; }));
    // Arrivals through the monitor lower the count and end the waiting entries.
    EXPECT_TRUE(waitFor([&] { return mPage->starts()->pendingCount() == 0 && mPage->starts()->started().empty(); }))
        << mPage->starts()->pendingCount();
}

// The start of an entry whose sender refuses: the error names the sending Location and offers
// to edit it; the queue goes on with the next entry.
TEST_F(SendReceiveStartTest, AFailedStartReportsAndTheNextOneStillStarts)
{
    Location* remote = LocationModel::sSingleton->findById(sEnvironment->remoteId());
    const LoginCredentials good = remote->mLogin;
    remote->mLogin = LoginCredentials(false, "nobody", "", PrivateString::encryptString("wrong"));
    QSignalSpy errors(mPage.get(), &SendReceiveWidget::statusError);
    QSignalSpy messages(mPage.get(), &SendReceiveWidget::statusMessage);
    drop({item("in/a.txt")}, Qt::ControlModifier);
    // Put back between the two drops, before the test waits for anything. The first entry is still
    // expected to fail, so it has to take its login when it is dropped, and the second entry takes
    // the good one.
    remote->mLogin = good;
    drop({item("x.txt")}, Qt::ControlModifier);

    // A start message can only come from x.txt, because in/a.txt is refused. Reaching it shows
    // that the failure did not stop the queue.
    ASSERT_TRUE(waitFor([&] { return !texts(messages).filter("Transfer started").isEmpty(); }))
        << texts(errors).join('\n').toStdString();
    ASSERT_EQ(errors.size(), 1);
    const StatusMessage error = errors.first().at(0).value<StatusMessage>();
    EXPECT_TRUE(error.text.startsWith("'\"/data/in/a.txt\"': ")) << error.text.toStdString();
    EXPECT_EQ(error.linkText, "Click to edit sending location");
    EXPECT_EQ(error.linkTarget, "editLocation:" + sEnvironment->remoteId().toString(QUuid::WithBraces));
    EXPECT_TRUE(waitFor([&] { return readFile(mDropFolder + "/x.txt") == "x"; }));
}

// A start from the preview takes what the preview says: removed items stay behind, the name
// becomes the request's name, and the switch to hide the preview sticks.
TEST_F(SendReceiveStartTest, StartFromThePreview)
{
    QSignalSpy messages(mPage.get(), &SendReceiveWidget::statusMessage);
    // Works the dialog's own widgets instead of calling done(), so the values go through the name
    // field, the check box and the start button as a user's would.
    ModalScript script({[](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("userDataNameEdit")->setText("  Dailies  ");
        dialog->findChild<QCheckBox*>("startTransfersImmediately")->setChecked(true);
        dialog->findChild<QPushButton*>("startTransferButton")->click();
    }});
    drop({item("in/a.txt")}, Qt::NoModifier);
    ASSERT_EQ(script.done(), 1);
    // The check box in the preview sets the page's own choice, and the page's skipCheckBox has to
    // follow it.
    EXPECT_TRUE(mPage->startImmediately());
    EXPECT_TRUE(mPage->findChild<QCheckBox*>("skipCheckBox")->isChecked());
    ASSERT_NE(mPage->starts()->current(), nullptr);
    // The spaces around the typed name are gone. The name also takes the place of the quoted path
    // in the status text below.
    EXPECT_EQ(mPage->starts()->current()->displayName(), "Dailies");
    ASSERT_TRUE(waitFor([&] { return !texts(messages).filter("Transfer started").isEmpty(); }));
    EXPECT_TRUE(texts(messages).filter("Transfer started").first().startsWith("'Dailies': Transfer started ("));
}

} // namespace
