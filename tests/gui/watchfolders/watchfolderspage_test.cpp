// The watch-folders page against stand-in servers: start-up registration, registrations on hold
// and their retries, pairing through the automation dialog, deletion, and the deletion of a
// Location.
#include "pagefixture.h"
#include "schedulerfixture.h"

#include "core/locations/locationmodel.h"
#include "core/watchfolders/watchfoldersfilter.h"
#include "core/watchfolders/watchfoldersmodel.h"
#include "core/watchfolders/watchfolderstore.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/validatedlineedit.h"
#include "ui/watchfolders/watchfolderautomationdialog.h"
#include "ui/watchfolders/watchfolderstreeview.h"
#include "ui/watchfolders/list/watchfolderslist.h"
#include "ui/watchfolders/registration/watchfolderregistration.h"
#include "ui/watchfolders/watchfolderswidget.h"
#include "ui_watchfolderautomationdialog.h"

#include "support/modalscript.h"
#include "support/scriptedquestions.h"
#include "support/waitfor.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using page_test::makeEntry;
using page_test::storedEntries;

namespace {

int countOf(const std::vector<start_test::Command>& commands)
{
    // The cast to int lets the counts be compared with plain literals without mixing signed and
    // unsigned.
    return int(commands.size());
}

// Returns the texts in the order the signals came, which the retry test depends on. The spied
// signal must carry a StatusMessage as its first argument.
QStringList warningTexts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& signal : spy)
        texts << signal.first().value<StatusMessage>().text;
    return texts;
}

// Turns an id into the row that removeRows needs. An id the model does not hold gives -1.
int rowOf(const LocationModel& model, const QUuid& id)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.locationAt(row)->mId == id)
            return row;
    }
    return -1;
}

// Two stand-ins, the scheduler and a shown page on a host of the test's own.
class WatchFoldersPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mSetup.ready()) << mSetup.error();
        // The Remote Location as a connection would have filled it in.
        const WatchFolderEntryPtr model = mSetup.makeEntry(0);
        // Taken by reference, so the values land in the environment's own Location. The ids are
        // copied from a sample entry, so that entries made later by the same setup agree with the
        // Locations they belong to.
        Location& remote = mSetup.environment().location(mSetup.environment().remoteId());
        remote.mServerUid = model->watchUid;
        remote.mUserId = model->watchUserId;
        // All 64 bits are set, so that no missing permission bit gets in the way of a test.
        remote.mPermissions = 0xFFFFFFFFFFFFFFFFULL;
        Location& local = mSetup.environment().location(Location::sLocalId);
        local.mUserId = model->localUserId;
    }

    // Kept apart from SetUp so that a test can put entries in the store first; the page picks them
    // up when it is made.
    WatchFoldersWidget* makePage()
    {
        mPage = mHost.makePage();
        return mPage;
    }

    // Pairs an entry through the page as the dialog does, and waits for it to be active.
    WatchFolderEntryPtr pairThroughPage()
    {
        WatchFolderEntryPtr entry = mSetup.makeEntry(0);
        mPage->pairWatchFolder(entry);
        const QUuid remote = mSetup.environment().remoteId();
        // The wait ends as soon as the Location has an active entry, so it means something only if
        // there was none before. The page must already have been made. EXPECT is used because the
        // function returns a value.
        EXPECT_TRUE(waitFor([this, &remote] { return mPage->mActiveEntries.contains(remote); }));
        return entry;
    }

    std::vector<start_test::Command> commandsOn(test_support::StandInServer& server, const std::string& name)
    {
        return start_test::commands(server, {name});
    }

    watch_test::SchedulerSetup mSetup;
    page_test::TestHost mHost;
    // Not owned here, and null until makePage() has run.
    WatchFoldersWidget* mPage = nullptr;
};

TEST_F(WatchFoldersPage, StartUpShowsExpiredEntriesAndRegistersValidOnes)
{
    const QUuid remote = mSetup.environment().remoteId();
    WatchFolderEntryPtr expired = mSetup.makeEntry(0);
    expired->localFolder = QStringLiteral("/data/old");
    // Two days are 172800 seconds against a duration of 3600, so this entry ran out 47 hours ago.
    // Its own local folder keeps it distinct from the valid entry on the same watch folder.
    expired->createTime = QDateTime::currentDateTimeUtc().addDays(-2);
    expired->duration = 3600;
    WatchFolderEntryPtr valid = mSetup.makeEntry(0);
    updateStoredEntry(expired, StoredEntryChange::Add, {});
    updateStoredEntry(valid, StoredEntryChange::Add, {});

    makePage();
    // Checked before the event loop has run. The expired entry is there at once, while the valid
    // one has to wait for the server's answer.
    ASSERT_EQ(mPage->mActiveEntries.value(remote).size(), 1);
    const WatchFolderEntryPtr shown = mPage->mActiveEntries.value(remote).first();
    EXPECT_EQ(shown->localFolder, "/data/old");
    EXPECT_EQ(shown->status, "Expired");
    // An expired entry keeps its timer running all the same.
    EXPECT_TRUE(shown->syncTimer->isActive());
    EXPECT_TRUE(mPage->mList->findEntryIndex(shown).isValid());

    ASSERT_TRUE(waitFor([this, &remote] { return mPage->mActiveEntries.value(remote).size() == 2; }));
    const std::vector<start_test::Command> registered = commandsOn(mSetup.environment().local(), "registerSyncFolder");
    // Exactly one registration reaches the local server, and its path below is that of the valid
    // entry: the expired one is shown without being registered.
    ASSERT_EQ(countOf(registered), 1);
    EXPECT_EQ(registered[0].parameters.value("localPath").toString(), "/data/l");
    EXPECT_EQ(mPage->mList->filter()->rowCount(mPage->mList->filter()->index(0, 0)), 1); // one watch folder, two entries
    // The inner index is the first top-level row and the outer one the watch folder beneath it, so
    // the 2 counts the expired and the valid entry.
    EXPECT_EQ(mPage->mList->filter()->rowCount(mPage->mList->filter()->index(0, 0, mPage->mList->filter()->index(0, 0))), 2);
}

// Watch folders that could not be read whole are used as far as they go, and the user is told
// once the window runs, with the copy kept.
TEST_F(WatchFoldersPage, ADamagedStoreIsToldAndWhatCouldBeReadIsUsed)
{
    // An expired entry is used because it becomes active without any server's answer, so it can be
    // checked straight after the page is made.
    WatchFolderEntryPtr expired = mSetup.makeEntry(0);
    expired->createTime = QDateTime::currentDateTimeUtc().addDays(-2);
    expired->duration = 3600;
    updateStoredEntry(expired, StoredEntryChange::Add, {});
    // Without its size key a QSettings array reads as having no elements, although the values
    // beneath it are still in the file.
    QSettings().remove(QStringLiteral("WatchFolders/Locations/size"));

    makePage();
    // Connecting after the page was made is early enough, because the error is sent from the event
    // loop and not while the page is being built.
    QSignalSpy errors(mPage, &WatchFoldersWidget::statusError);
    EXPECT_EQ(mPage->mActiveEntries.value(mSetup.environment().remoteId()).size(), 1);
    ASSERT_TRUE(waitFor([&errors] { return errors.count() == 1; }));
    const QString text = errors[0][0].value<StatusMessage>().text;
    EXPECT_TRUE(text.contains(QSettings().fileName() + ".damaged")) << text.toStdString();
}

TEST_F(WatchFoldersPage, CreatingFromTheDialogPairsStoresAndLists)
{
    makePage();
    const QUuid remote = mSetup.environment().remoteId();
    WatchfolderAutomationDialog::Params params;
    params.mode = WatchfolderAutomationDialog::Create;
    params.locationId = remote;
    params.path = QStringLiteral("/data/w");
    // Set up before the call below, which does not return until the dialog has closed; the step
    // runs while the dialog is open.
    ModalScript script({[](QWidget* shown) {
        auto* dialog = static_cast<WatchfolderAutomationDialog*>(shown);
        dialog->ui->ServerConnectedFolder_LineEdit->lineEdit()->setText(QStringLiteral("/data/l"));
        dialog->ui->buttons->button(QDialogButtonBox::Ok)->click();
    }});
    QString message;
    // 0 stands for success; a cancelled dialog gives 1, as the next test shows.
    EXPECT_EQ(createWatchFolderAutomation(params, message), 0);
    EXPECT_EQ(message, "Watch folder automation created successfully.");

    ASSERT_EQ(mPage->mActiveEntries.value(remote).size(), 1);
    const WatchFolderEntryPtr entry = mPage->mActiveEntries.value(remote).first();
    EXPECT_EQ(entry->localFolder, "/data/l");
    EXPECT_EQ(entry->description, "Watching Remote /data/w");
    // 14 days, or 1209600 seconds. The script typed in nothing but the local folder, so the
    // duration and the description above were filled in without it.
    EXPECT_EQ(entry->duration, 14u * 24 * 3600);
    EXPECT_TRUE(entry->syncTimer->isActive());
    EXPECT_EQ(storedEntries(*mPage), QStringList{"/data/w>/data/l"});
    EXPECT_EQ(countOf(commandsOn(mSetup.environment().remote(), "registerSyncFolder")), 1);
    EXPECT_TRUE(mPage->mList->findEntryIndex(entry).isValid());
}

// A pairing the servers refuse leaves the dialog open with the servers' message shown.
TEST_F(WatchFoldersPage, AFailedPairingKeepsTheDialogOpen)
{
    makePage();
    ScriptedQuestions questions;
    QString shownText;
    // Answers the notice in place of a user. The text is copied out here because it is checked
    // only after everything has closed.
    questions.setAsk([&shownText](MessageDialog& notice) {
        shownText = notice.findChild<QLabel*>(QStringLiteral("message"))->text();
        return 1;
    });
    WatchfolderAutomationDialog::Params params;
    params.locationId = mSetup.environment().remoteId();
    params.path = QStringLiteral("/data/missing");
    bool cancelledAfterFailure = false;
    ModalScript script({[&cancelledAfterFailure](QWidget* shown) {
        auto* dialog = static_cast<WatchfolderAutomationDialog*>(shown);
        dialog->ui->ServerConnectedFolder_LineEdit->lineEdit()->setText(QStringLiteral("/data/l"));
        dialog->ui->buttons->button(QDialogButtonBox::Ok)->click();
        // Right after the click the pairing is still under way, and Cancel stays disabled until it
        // has ended.
        EXPECT_FALSE(dialog->ui->buttons->button(QDialogButtonBox::Cancel)->isEnabled());
        // Once the failure is in, the buttons come back and the user gives up.
        auto* poll = new QTimer(dialog);
        // The step has to return before the servers' answers can come in, so a timer looks for the
        // end of the pairing every 20 ms. It is a child of the dialog and goes away with it.
        QObject::connect(poll, &QTimer::timeout, dialog, [dialog, &cancelledAfterFailure] {
            if (dialog->ui->buttons->button(QDialogButtonBox::Cancel)->isEnabled()) {
                // Set before the click, which closes the dialog. Without this flag, a dialog that
                // closed for another reason would look the same.
                cancelledAfterFailure = true;
                dialog->ui->buttons->button(QDialogButtonBox::Cancel)->click();
            }
        });
        poll->start(20);
    }});
    QString message;
    EXPECT_EQ(createWatchFolderAutomation(params, message), 1);
    EXPECT_EQ(message, "Watch folder automation setup cancelled.");
    EXPECT_TRUE(cancelledAfterFailure);
    EXPECT_FALSE(shownText.isEmpty());
    EXPECT_TRUE(mPage->mActiveEntries.isEmpty());
    EXPECT_TRUE(storedEntries(*mPage).isEmpty());
}

TEST_F(WatchFoldersPage, DeletingAsksDecouplesAndForgets)
{
    makePage();
    const WatchFolderEntryPtr entry = pairThroughPage();
    ASSERT_EQ(storedEntries(*mPage).size(), 1);
    // The list has to show the new entry before its row can be found and selected, and
    // deleteSelected() works on that selection.
    mPage->refreshView();
    mPage->mList->view()->expandAll();
    const QModelIndex row = mPage->mList->findEntryIndex(entry);
    mPage->mList->view()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    ScriptedQuestions questions;
    int asked = 0;
    int answer = 0;
    // The answer is captured by reference, so changing the variable later changes the reply: first
    // 0 to decline, then 1 to agree.
    questions.setAsk([&asked, &answer](MessageDialog&) {
        ++asked;
        return answer;
    });
    mPage->deleteSelected();
    EXPECT_EQ(asked, 1);
    // Declining leaves the entry as it was, not even marked busy, so the second attempt starts
    // from the same state.
    EXPECT_FALSE(entry->busy);
    EXPECT_EQ(mPage->mActiveEntries.size(), 1);

    answer = 1;
    mPage->deleteSelected();
    // Agreeing starts an exchange with both servers, so the entry goes only after their replies.
    // One unregister command on either side is checked at the end.
    ASSERT_TRUE(waitFor([this] { return mPage->mActiveEntries.isEmpty(); }));
    EXPECT_EQ(mPage->mList->model()->rowCount(), 0); // rebuilt at once: the page is shown
    EXPECT_TRUE(storedEntries(*mPage).isEmpty());
    EXPECT_FALSE(entry->syncTimer->isActive());
    EXPECT_EQ(mHost.refreshed, QList<QUuid>{mSetup.environment().remoteId()});
    EXPECT_EQ(countOf(commandsOn(mSetup.environment().remote(), "unregisterSyncFolder")), 1);
    EXPECT_EQ(countOf(commandsOn(mSetup.environment().local(), "unregisterSyncFolder")), 1);
}

// The watch server of a deleted Location cannot be reached: its entries go here and on the local
// server, at once, and nothing keeps failing afterwards.
TEST_F(WatchFoldersPage, DeletingALocationRemovesItsEntriesLocally)
{
    makePage();
    const WatchFolderEntryPtr entry = pairThroughPage();
    // A copy of the id, since it is still needed after the Location itself has been removed.
    const QUuid remote = mSetup.environment().remoteId();
    // Attached after the pairing, so that just the warnings caused by the deletion are collected.
    QSignalSpy warned(mPage, &WatchFoldersWidget::statusWarning);
    LocationModel& model = *LocationModel::sSingleton;
    ASSERT_TRUE(model.removeRows(rowOf(model, remote), 1));

    // These three hold without running the event loop: the page and the store are cleared during
    // removeRows. The command to the local server comes later and is waited for.
    EXPECT_TRUE(mPage->mActiveEntries.isEmpty());
    EXPECT_FALSE(entry->syncTimer->isActive());
    EXPECT_TRUE(storedEntries(*mPage).isEmpty());
    ASSERT_TRUE(waitFor([this] {
        return countOf(commandsOn(mSetup.environment().local(), "unregisterSyncFolder")) == 1;
    }));
    EXPECT_EQ(countOf(commandsOn(mSetup.environment().remote(), "unregisterSyncFolder")), 0);
    // The condition is never true, so this simply lets the event loop run for the given time. A
    // late failure or a repeated attempt would show up in the checks that follow.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(warningTexts(warned), QStringList{});
    EXPECT_EQ(mSetup.decoupled->count(), 0);
}

// The local server is down: the entry waits on hold and retries, ten times in one run.
TEST(WatchFoldersPageOnHold, ALocalServerThatIsDownPutsEntriesOnHoldAndRetriesTenTimes)
{
    // Declared first so that the folder is removed last, after the page and the model are gone.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings().clear();
    LocationModel model;
    quint16 closedPort = 0;
    {
        // The system picks a free port for the probe, and leaving the block closes it again.
        // Connecting to that port is then refused at once instead of running into a timeout.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // Has to be set before the page is made, since the page starts registering the stored entry by
    // itself.
    model.findById(Location::sLocalId)->mApiControlPort = closedPort;
    const QUuid watchLocation = QUuid::createUuid();
    WatchFolderEntryPtr stored = makeEntry(watchLocation, QStringLiteral("/w"), QStringLiteral("/l"));
    updateStoredEntry(stored, StoredEntryChange::Add, {});

    page_test::TestHost host;
    WatchFoldersWidget* page = host.makePage();
    // Shortens the pause between attempts so that ten retries fit into one wait. It is set before
    // the event loop runs, ahead of the first retry.
    page->mRegistration->setRetryDelay(10);
    QSignalSpy warned(page, &WatchFoldersWidget::statusWarning);
    ASSERT_TRUE(waitFor([&warned] {
        // The empty check comes first because last() must not be called on an empty list.
        return !warned.isEmpty() && warningTexts(warned).last().contains("Retries stopped");
    }));
    const QStringList texts = warningTexts(warned);
    // One first attempt and ten retries make eleven failures. Texts 0 to 9 are plain failures, and
    // the eleventh also says that the retries have stopped.
    ASSERT_EQ(texts.size(), 11);
    for (int attempt = 0; attempt < 10; ++attempt) {
        EXPECT_TRUE(texts[attempt].startsWith("Failed to add watch folder. ")) << texts[attempt].toStdString();
        EXPECT_FALSE(texts[attempt].contains("Retries stopped"));
    }
    EXPECT_TRUE(texts.last().endsWith(" Retries stopped after 10 attempts. The entry stays on hold."));

    ASSERT_EQ(page->mOnHoldEntries.value(watchLocation).size(), 1);
    const WatchFolderEntryPtr held = page->mOnHoldEntries.value(watchLocation).first();
    // The counter goes up with the last failure too, so it ends at 11, one above the limit of 10.
    EXPECT_EQ(held->retryCount, 11);
    EXPECT_TRUE(held->enabled);
    // Passes both when there is no timer and when there is one that has stopped; what matters is
    // that no further attempt is pending.
    EXPECT_FALSE(held->retryTimer && held->retryTimer->isActive());
    EXPECT_TRUE(page->mActiveEntries.isEmpty());
    // Saving keeps the on-hold entry in the store.
    page->saveWatchFoldersSettings();
    EXPECT_EQ(storedEntries(*page), QStringList{"/w>/l"});
}

} // namespace
