// The transfers page's keys, context menus, rate popup and the tray popup over one monitor.
#include "transferactionsfixture.h"

#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/transferlistroles.h"
#include "core/monitor/transfersmodel.h"
#include "support/scriptedquestions.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/transfers/transfercontrols.h"
#include "ui/transfers/transfershortcuts.h"
#include "ui/transfers/transferssummarywidget.h"
#include "ui/transfers/transferstraywidget.h"
#include "ui/transfers/transferstreeview.h"
#include "ui/transfers/actions/transferpageactions.h"
#include "ui/transfers/transferswidget.h"
#include "ui/transfers/transfertraytreeview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {

using Commands = std::vector<std::pair<int, std::string>>;

// The visible entries of a menu: text and the key it shows ("-" for a separator), and which are
// enabled.
struct MenuEntries {
    // The raw action text, so an ampersand appears doubled, as Qt menus need it.
    QStringList entries;
    // Text without the key, and no separators.
    QStringList enabled;
};

// Reads the actions in menu order, so comparing entries also checks the order and the place of
// each separator.
MenuEntries entriesOf(const QMenu& menu)
{
    MenuEntries result;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            result.entries << "-";
            continue;
        }
        const QString key = action->shortcut().toString();
        result.entries << (key.isEmpty() ? action->text() : action->text() + " " + key);
        if (action->isEnabled())
            result.enabled << action->text();
    }
    return result;
}

// Matches the whole text, doubled ampersands included. It returns null when nothing matches, and
// the tests use the result at once, so the text passed in must be one the menu has.
QAction* entry(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Puts a TransfersWidget with its two models on top of the base fixture. A test usually polls
// records in, picks a direction, selects rows by transfer id, and then drives a menu, a key or a
// signal and looks at the queued commands.
class PageActions : public TransferActionsFixture {
protected:
    void SetUp() override
    {
        TransferActionsFixture::SetUp();
        mPage = std::make_unique<TransfersWidget>();
        mPage->setModels(&mTransfers, &mRecvTransfers);
        mPage->resize(1400, 700);
    }
    // Reverses SetUp: the page goes while the models and everything the base fixture holds still
    // exist.
    void TearDown() override
    {
        mPage.reset();
        TransferActionsFixture::TearDown();
    }

    // The index picks the list on show: 0 the outgoing transfers, 1 the incoming ones, 2 both
    // combined.
    void setDirection(int direction) { mPage->findChild<QComboBox*>("direction")->setCurrentIndex(direction); }
    // Finds a list by its object name and returns null for a name the page does not have.
    TransfersTreeView* view(const char* name) { return mPage->findChild<TransfersTreeView*>(name); }
    // Selects the rows of the named view whose transfer id is in ids.
    void select(const char* name, const QStringList& ids)
    {
        TransfersTreeView* list = view(name);
        // Start from nothing, so that afterwards exactly the given ids are selected and no row
        // stays from an earlier call.
        list->selectionModel()->clearSelection();
        QAbstractItemModel* model = list->model();
        // An id without a row is passed over silently, so the records must have been polled in
        // before this runs.
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (ids.contains(index.data(TransferListRole::TransferId).toString()))
                list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Both models are declared before mPage, so they are destroyed after it and the page never
    // points at a dead model.
    TransfersModel mTransfers;
    RecvTransfersModel mRecvTransfers;
    std::unique_ptr<TransfersWidget> mPage;
};

TEST_F(PageActions, OutgoingMenuListsItsEntriesWithTheirKeysAndHidesSomeForWebDownloads)
{
    // The kind is the only thing that sets this record apart from the other one, so it alone
    // accounts for the shorter menu below.
    auto web = outgoing("web", monitor::Sending);
    web->kind = "web";
    poll({web, outgoing("send", monitor::Sending)});
    setDirection(0);

    select("outgoingTransfersTree", {"send"});
    QMenu menu;
    mPage->actions()->fillOutgoingMenu(menu);
    // A property that was never set reads as false, so this shows that filling the menu also
    // marked it.
    EXPECT_TRUE(menu.property("contextStyle").toBool());
    const MenuEntries full = entriesOf(menu);
    EXPECT_EQ(full.entries, QStringList({"Details... Space", "-", "Suspend Ctrl+P", "Resume Ctrl+R", "-",
                                         "Delete Backspace", "Cancel Ctrl+K", "Retry Ctrl+T", "-", "Open... Ctrl+O",
                                         "Run Integrity Check... Ctrl+I", "-", "Download Shared Files... Ctrl+G", "-",
                                         "Show Send && Receive Ctrl+Left"}));
    // Entries that do not fit a running transfer, such as Resume and Retry, stay listed but are
    // disabled. Only the web download below loses entries altogether.
    EXPECT_EQ(full.enabled,
              QStringList({"Details...", "Suspend", "Delete", "Cancel", "Download Shared Files...",
                           "Show Send && Receive"}));

    // Suspend, Resume, Retry, Open and the integrity check are gone, and so are the separators
    // that would otherwise stand next to each other.
    select("outgoingTransfersTree", {"web"});
    QMenu webMenu;
    mPage->actions()->fillOutgoingMenu(webMenu);
    EXPECT_EQ(entriesOf(webMenu).entries,
              QStringList({"Details... Space", "-", "Delete Backspace", "Cancel Ctrl+K", "-",
                           "Download Shared Files... Ctrl+G", "-", "Show Send && Receive Ctrl+Left"}));
    EXPECT_TRUE(entry(webMenu, "Cancel")->isEnabled()) << "a running download can be cancelled";
}

TEST_F(PageActions, SuspendResumeAndDeleteFromTheMenusQueueTheirCommands)
{
    poll({outgoing("send", monitor::Sending), outgoing("susp", monitor::Suspended)},
         {incoming("in", monitor::Receiving)});
    ScriptedQuestions questions;
    QStringList asked;
    // Records the message of each question and answers 1, which lets the deletion go ahead.
    questions.setAsk([&](MessageDialog& question) {
        asked << question.findChild<QLabel*>(QStringLiteral("message"))->text();
        return 1;
    });
    setDirection(0);
    select("outgoingTransfersTree", {"send"});
    QMenu first;
    mPage->actions()->fillOutgoingMenu(first);
    // Neither Suspend nor Resume asks anything: asked collects every question of this test, and
    // only the two from the deletion are in it at the end.
    entry(first, "Suspend")->trigger();
    select("outgoingTransfersTree", {"susp"});
    QMenu second;
    mPage->actions()->fillOutgoingMenu(second);
    EXPECT_FALSE(entry(second, "Suspend")->isEnabled());
    entry(second, "Resume")->trigger();

    // The combined list asks twice for a mixed selection, the outgoing transfers first.
    setDirection(2);
    select("allTransfersTree", {"send", "in"});
    mPage->actions()->deleteSelected();
    // Stops the test here if a question is missing, because asked[0] is read next.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith("<p>1 transfer will be deleted.</p>"));
    // "send" is suspended twice: once from the menu and once by the deletion. No poll came in
    // between, so its record still says Sending and the deletion treats it as active.
    const Commands expected = {{TransferCommandRequest::SendSuspend, "send"},
                               {TransferCommandRequest::SendResume, "susp"},
                               {TransferCommandRequest::SendSuspend, "send"},
                               {TransferCommandRequest::RecvSuspend, "in"}};
    EXPECT_EQ(queued(), expected) << "active transfers are suspended before they are deleted";
    // Both records leave the monitor as soon as the deletion is confirmed, without waiting for
    // another poll.
    EXPECT_FALSE(monitor().hasTransfer("send"));
    EXPECT_FALSE(monitor().hasRecvTransfer("in"));
}

// Ctrl+G and Ctrl+T are also the main window's (Log, Transfer Manager). In the focused outgoing
// list an enabled page key is the list's; a disabled one and every other place leave it to the window.
TEST_F(PageActions, KeysSharedWithTheWindowBelongToTheFocusedList)
{
    QMainWindow window;
    int logShown = 0;
    int managerShown = 0;
    // Adds a counting action to the window under the given key. A QAction's key works throughout
    // its active window by default, so it competes with the page's own shortcut for the same key.
    const auto windowAction = [&](const char* key, int& count) {
        auto* action = new QAction(&window);
        action->setShortcut(QKeySequence(QString::fromLatin1(key)));
        window.addAction(action);
        // count already refers to a counter of the test, so the captured reference stays valid
        // after this lambda has returned.
        QObject::connect(action, &QAction::triggered, [&count] { ++count; });
    };
    windowAction("Ctrl+G", logShown);
    windowAction("Ctrl+T", managerShown);
    // The window now owns the page, although mPage still holds it. takeCentralWidget at the end of
    // the test gives it back, or it would be deleted twice.
    window.setCentralWidget(mPage.get());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    poll({outgoing("send", monitor::Sending)});
    setDirection(0);
    select("outgoingTransfersTree", {"send"});
    TransfersTreeView* list = view("outgoingTransfersTree");
    // The list has to be on screen before it can take the focus. The message prints the stack page
    // and the row count, to tell a wrong page from an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000))
        << mPage->findChild<QStackedWidget*>("listStack")->currentIndex() << " " << list->model()->rowCount();
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 5000));

    // Both counters are checked: the list has to get the key and the window must not see it as
    // well.
    QTest::keyClick(list, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(mDownloadRequests, 1);
    EXPECT_EQ(logShown, 0);
    // Nothing selected here may be retried: the key goes on to the window.
    ASSERT_FALSE(mPage->shortcuts()->shortcut(TransferShortcuts::Retry)->isEnabled());
    // With the list's own Retry shortcut disabled, the same key press reaches the window's action
    // although the list still has the focus.
    QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(managerShown, 1);

    auto* search = mPage->findChild<QLineEdit*>();
    ASSERT_NE(search, nullptr);
    // The search field belongs to the page but lies outside the list. Ctrl+G therefore opens the
    // log this time, and the download count stays at 1.
    search->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }, 5000));
    QTest::keyClick(search, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(logShown, 1);
    EXPECT_EQ(mDownloadRequests, 1);
    // Releases the page from the window before the window is destroyed, so that mPage remains its
    // only owner.
    window.takeCentralWidget();
}

TEST_F(PageActions, KeysFollowTheSelectionAndTheIncomingMenuDeletesIncomingTransfers)
{
    poll({outgoing("send", monitor::Sending)}, {incoming("in", monitor::Stalled)});
    TransferShortcuts* keys = mPage->shortcuts();
    setDirection(0);
    select("outgoingTransfersTree", {"send"});
    EXPECT_TRUE(keys->shortcut(TransferShortcuts::Suspend)->isEnabled());
    EXPECT_TRUE(keys->shortcut(TransferShortcuts::Cancel)->isEnabled());
    EXPECT_FALSE(keys->shortcut(TransferShortcuts::Resume)->isEnabled());
    EXPECT_TRUE(keys->shortcut(TransferShortcuts::SharedFiles)->isEnabled()) << "always on";
    // Emitting the signal directly needs neither focus nor an active window, so this checks what
    // the key is connected to and not how it is delivered.
    emit keys->shortcut(TransferShortcuts::SharedFiles)->activated();
    EXPECT_EQ(mDownloadRequests, 1) << "the send and receive page asks for the link";
    // A QShortcut works within its parent widget: Details is tied to the whole page, Suspend only
    // to the outgoing list.
    EXPECT_EQ(keys->shortcut(TransferShortcuts::Details)->parent(), mPage.get());
    EXPECT_EQ(keys->shortcut(TransferShortcuts::Suspend)->parent(), view("outgoingTransfersTree"));

    setDirection(1);
    select("incomingTransfersTree", {"in"});
    // A stalled transfer counts as stopped here: it can be resumed but not suspended.
    EXPECT_TRUE(keys->shortcut(TransferShortcuts::Resume)->isEnabled());
    EXPECT_FALSE(keys->shortcut(TransferShortcuts::Suspend)->isEnabled());
    EXPECT_TRUE(keys->shortcut(TransferShortcuts::Cancel)->isEnabled()) << "kept from the outgoing selection";

    QMenu menu;
    mPage->actions()->fillIncomingMenu(menu);
    // Shorter than the outgoing menu: it has no Cancel, Retry, Open, integrity check or shared
    // files.
    EXPECT_EQ(entriesOf(menu).entries,
              QStringList({"Details... Space", "-", "Suspend Ctrl+P", "Resume Ctrl+R", "-", "Delete Backspace", "-",
                           "Show Send && Receive Ctrl+Left"}));
    entry(menu, "Resume")->trigger();
    ScriptedQuestions questions;
    questions.setAsk([](MessageDialog&) { return 1; });
    entry(menu, "Delete")->trigger();
    // The stalled transfer is deleted directly. No RecvSuspend comes first, unlike for the
    // receiving one in the test before.
    const Commands expected = {{TransferCommandRequest::RecvResume, "in"}, {TransferCommandRequest::RecvDelete, "in"}};
    EXPECT_EQ(queued(), expected);

    // The page does not switch panels itself, it emits a signal for its owner to act on.
    QSignalSpy sendReceive(mPage.get(), &TransfersWidget::showSendReceivePanel);
    entry(menu, "Show Send && Receive")->trigger();
    EXPECT_EQ(sendReceive.count(), 1);
}

TEST_F(PageActions, RateAndUrgencyChangesReachOnlyARunningTransfer)
{
    poll({outgoing("send", monitor::Sending), outgoing("done", monitor::Complete)});
    mPage->readSettings({mSender}); // shown, the page monitors what its servers filter says
    mPage->show();
    setDirection(0);
    TransfersTreeView* list = view("outgoingTransfersTree");
    // Stays invalid until the row is found, which the assertion below relies on.
    QModelIndex button;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (list->model()->index(row, 0).data(TransferListRole::TransferId).toString() == "send")
            button = list->model()->index(row, 0);
    }
    ASSERT_TRUE(button.isValid());
    // Stands for a click on the row's button. The page answers by opening the rate popup for that
    // transfer and selecting its row.
    emit list->buttonClicked(button);
    EXPECT_TRUE(mPage->transferControls()->isVisible());
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
    // The popup's signals carry a value but no transfer id, so the page has to remember which
    // transfer it was opened for.
    emit mPage->transferControls()->sendRateChanged(5000);
    emit mPage->transferControls()->urgencyChanged("high");

    // Points the same popup at the finished transfer. The two changes that follow must be dropped
    // and must not reach "send" either.
    mPage->actions()->showTransferControls("done", QPoint(10, 10));
    emit mPage->transferControls()->sendRateChanged(100);
    emit mPage->transferControls()->urgencyChanged("low");
    mPage->transferControls()->close();

    // Reads the whole requests, because queued() gives only code and id while the rate and the
    // urgency matter here.
    const auto commands = monitor().commandQueue(mKey)->queuedCommands();
    ASSERT_EQ(commands.size(), 2u) << "nothing for the finished transfer";
    EXPECT_EQ(commands[0].code, TransferCommandRequest::SendRateMax);
    EXPECT_EQ(commands[0].sendRateMax, 5000);
    EXPECT_EQ(commands[1].code, TransferCommandRequest::SendUrgency);
    EXPECT_EQ(commands[1].urgency, "high");
}

TEST_F(PageActions, SummaryCountsReportedStatusesAndClampsTheProgress)
{
    // The widget is refreshed by hand after each poll, so every check sees exactly the records of
    // the poll before it.
    TransfersSummaryWidget summary;
    auto text = [&summary](const char* name) { return summary.findChild<QLabel*>(name)->text(); };
    auto* bar = summary.findChild<QProgressBar*>("progress");
    EXPECT_EQ(text("active"), "0");
    EXPECT_EQ(text("progressLabel"), "0.0%");

    auto running = outgoing("run", monitor::Sending);
    running->bytesAcked = 9996;
    running->totalBytes = 10000;
    auto cancelled = outgoing("cancelled", monitor::Error);
    cancelled->errorMessage = cancellationMessage;
    auto done = outgoing("done", monitor::Complete);
    done->bytesAcked = 0;
    poll({running, cancelled, done, outgoing("susp", monitor::Suspended), outgoing("wait", monitor::Waiting)});
    summary.refresh();
    // Sending and Waiting both count as active, which makes 2. The cancelled transfer has the
    // status Error and is counted as an error.
    EXPECT_EQ(QStringList({text("active"), text("completed"), text("suspended"), text("errors")}),
              QStringList({"2", "1", "1", "1"}));
    // The share is taken over the sum of all sizes: 9996 of 10100 bytes, which is 98.97 percent
    // and reads 99.0. The text follows the locale, so the expected value is formatted with QLocale
    // too.
    EXPECT_EQ(text("progressLabel"), QLocale().toString(99.96 * 10000 / 10100.0, 'f', 1) + "%");

    auto over = outgoing("run", monitor::Sending);
    over->bytesAcked = 9996;
    over->totalBytes = 10000;
    auto overshoot = outgoing("wait", monitor::Waiting);
    overshoot->bytesAcked = 500;
    overshoot->totalBytes = 0;
    // Only this record is left in the sum, so the share is 9996 / 10000, or 99.96 percent.
    poll({over});
    summary.refresh();
    EXPECT_EQ(text("progressLabel"), QLocale().toString(100.0, 'f', 1) + "%") << "99.96 rounds in the text";
    EXPECT_EQ(bar->value(), 99) << "and not on the bar";
    // 500 bytes are acknowledged but the total is 0, so there is nothing to divide by and the
    // progress has to read zero.
    poll({overshoot});
    summary.refresh();
    EXPECT_EQ(text("progressLabel"), "0.0%") << "no sizes yet";
    auto beyond = outgoing("wait", monitor::Waiting);
    beyond->bytesAcked = 300;
    beyond->totalBytes = 100;
    // 300 of 100 bytes would be 300 percent.
    poll({beyond});
    summary.refresh();
    EXPECT_EQ(bar->value(), 100) << "more acknowledged than announced stops at 100";
    EXPECT_EQ(text("progressLabel"), QLocale().toString(100.0, 'f', 1) + "%");

    QSignalSpy clicked(&summary, &TransfersSummaryWidget::clicked);
    // The right button counts as a click on the summary too.
    QTest::mouseClick(&summary, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 1);
}

// Adds the tray popup, which shows the same outgoing model as the page and hands its work to that
// page.
class TrayPopup : public PageActions {
protected:
    void SetUp() override
    {
        PageActions::SetUp();
        mPopup = std::make_unique<TransfersTrayWidget>();
        mPopup->setModel(&mTransfers);
        mPopup->setTransfersPage(mPage.get());
    }
    void TearDown() override
    {
        // The popup holds a pointer to the page and to a model of the fixture, so it has to go
        // first.
        mPopup.reset();
        PageActions::TearDown();
    }
    // The part of the height that does not depend on the rows. It is read from the live widgets,
    // so the tests hold for any font or style.
    int chrome() const { return mPopup->banner()->height() + mPopup->view()->header()->height(); }

    std::unique_ptr<TransfersTrayWidget> mPopup;
};

TEST_F(TrayPopup, HeightFollowsTheRowsUpToTwelveAndAnEmptyListSaysSo)
{
    mPopup->show();
    // No poll has arrived yet to set the height, so it is requested by hand.
    mPopup->adjustHeight();
    // Without rows the list still gets a body of 66 pixels.
    EXPECT_EQ(mPopup->height(), chrome() + 66);
    EXPECT_EQ(mPopup->width(), 400);
    EXPECT_EQ(mPopup->view()->sizeHint().width(), 8 + 222 + 85 + 90);
    // Painted once the view is laid out; a slow run takes longer to get there.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // repaint paints at once, so each round of the wait really tries to draw the text.
        mPopup->view()->viewport()->repaint();
        return mPopup->view()->placeholderFontFitted();
    }, 10000)) << "No Transfers was painted";
    const QFont fitted = mPopup->view()->placeholderFont();
    // A new size followed by a paint would change the font if it were fitted again each time.
    mPopup->resize(400, 600);
    mPopup->view()->viewport()->repaint();
    EXPECT_EQ(mPopup->view()->placeholderFont(), fitted) << "fitted once";

    Rows rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(outgoing("t" + std::to_string(i), monitor::Sending));
    poll(rows);
    // Twenty rows are cut to twelve: 32 * 12 + 26 gives 410 pixels below the banner and header.
    // With two rows it shrinks again to 64 + 26.
    EXPECT_EQ(mPopup->height(), 32 * 12 + chrome() + 26) << "adjusted on every monitor update";
    poll({rows[0], rows[1]});
    EXPECT_EQ(mPopup->height(), 32 * 2 + chrome() + 26);
}

TEST_F(TrayPopup, MenuActsOnTheSelectionAndReachesTheMainWindowBySignal)
{
    mPopup->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mPopup.get()));
    // After the wait: the monitor drops the rows of a server it cannot reach once it notices.
    poll({outgoing("send", monitor::Sending), outgoing("done", monitor::Complete)});
    TransferTrayTreeView* list = mPopup->view();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        // Any column will do for finding the row, because the Rows flag widens the selection to
        // all its columns.
        const QModelIndex index = list->model()->index(row, 1);
        if (index.data(TransferListRole::TransferId).toString() == "done")
            list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    EXPECT_EQ(mPopup->selectedTransferIds(), std::vector<std::string>({"done"}))
        << list->model()->rowCount();

    QMenu menu;
    mPopup->fillContextMenu(menu);
    EXPECT_EQ(entriesOf(menu).entries,
              QStringList({"Suspend Ctrl+P", "Resume Ctrl+R", "-", "Delete Backspace", "Cancel Ctrl+K", "-",
                           "Show Transfers", "Quit Velmorant"}));
    // The finished transfer can only be deleted. The last two entries do not depend on the
    // selection.
    EXPECT_EQ(entriesOf(menu).enabled, QStringList({"Delete", "Show Transfers", "Quit Velmorant"}));
    EXPECT_FALSE(mPopup->mSuspendShortcut->isEnabled()) << "stays off until the next menu";

    list->setFocus();
    // The selection moves to the running transfer without filling a menu again, so the shortcuts
    // keep the state they got for "done".
    list->selectionModel()->clearSelection();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 1);
        if (index.data(TransferListRole::TransferId).toString() == "send")
            list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QTest::keyClick(list, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(queued().empty()) << "Ctrl+P kept the state of the last menu";

    ScriptedQuestions questions;
    int asked = 0;
    questions.setAsk([&](MessageDialog& question) {
        ++asked;
        // The question belongs to the page and not to the popup it was asked from.
        EXPECT_EQ(question.parentWidget(), mPage.get());
        return 1;
    });
    // Delete was enabled by the last menu, so this key works. It acts on what is selected now,
    // "send", and not on what was selected when the menu was filled.
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(asked, 1);
    // As on the page, the running transfer is suspended before it is deleted. Nothing is queued
    // for "done".
    const Commands expected = {{TransferCommandRequest::SendSuspend, "send"}};
    EXPECT_EQ(queued(), expected);

    QSignalSpy page(mPopup.get(), &TransfersTrayWidget::transfersPageRequested);
    QSignalSpy quit(mPopup.get(), &TransfersTrayWidget::quitRequested);
    // The popup only emits the request, so the test can trigger Quit without ending the
    // application.
    entry(menu, "Quit Velmorant")->trigger();
    EXPECT_EQ(quit.count(), 1);
    mPopup->setFocus();
    QTest::keyClick(mPopup.get(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(page.count(), 1);
    // The popup fades out before it hides, so it may still be visible right after the key press.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mPopup->isVisible(); }, 5000)) << "faded out";
}

} // namespace
