/*
 * Checks the send and receive page as a whole: its form, how the panels' Locations are chosen,
 * stored and restored, and how sharing and automation requests pass through it. Many tests set a
 * panel's selector, send a signal from a panel, its browser or the Location model, and then read
 * the page's status signals and the panels' state. Dialogs are answered by a ModalScript, the
 * automation one by an object installed through Seam. The environment is shared by the suite,
 * while settings are cleared and a page is built for each test; tests of stored state build
 * further pages themselves.
 */
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/sendreceive/testtransfer/testtransfers.h"

#include "core/browser/connection/apiselectionmodel.h"
#include "core/browser/sendlist/filesmodel.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/common/seam.h"
#include "core/common/statushub.h"
#include "core/sendreceive/watchfolderautomationui.h"
#include "core/locations/locationmodel.h"
#include "gui/browser/panelfixture.h"
#include "support/modalscript.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/sendlist/filetreepaddinglabel.h"
#include "ui/browser/tree/filebrowsertreeview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QMainWindow>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

using panel_test::PanelEnvironment;
using zx::velmorant::RemotePath;

class SendReceiveWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sEnvironment = new PanelEnvironment; }
    static void TearDownTestSuite()
    {
        delete sEnvironment;
        sEnvironment = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(sEnvironment->ready()) << sEnvironment->error();
        // Cleared before the page is built, so a test that needs stored state has to write it
        // itself.
        QSettings().clear();
        mPage = std::make_unique<SendReceiveWidget>();
        // The Local Location connects in the next turn.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                // Each panel has a registry of its own, so one connected side says nothing about
                // the other. Waiting for both lets the tests rely on a connected Local Location
                // from their first line.
                return mPage->leftPanel()->registry()->api(Location::sLocalId)
                       && mPage->rightPanel()->registry()->api(Location::sLocalId);
            },
            30000));
    }

    const Location::ID& remoteId() { return sEnvironment->remoteId(); }
    LocationComboBox& selector(LocationPanel* panel) { return *panel->locationSelector(); }

    static inline PanelEnvironment* sEnvironment = nullptr;
    std::unique_ptr<SendReceiveWidget> mPage;
};

// The Local Location's first listings wait for the server in an event loop: they come in a later
// turn, not while the page is being built.
TEST_F(SendReceiveWidgetTest, BuildingThePageRunsNoEventLoopAndTheLocalFilesComeNext)
{
    QObject context;
    bool eventsProcessed = false;
    // A queued call is delivered only when events are processed, so the flag turns true if
    // building the page runs an event loop. It therefore has to be posted before the constructor
    // runs.
    QMetaObject::invokeMethod(&context, [&eventsProcessed] { eventsProcessed = true; }, Qt::QueuedConnection);
    // A page of the test's own, because SetUp() has already processed events for mPage.
    SendReceiveWidget page;
    EXPECT_FALSE(eventsProcessed);
    EXPECT_TRUE(QTest::qWaitFor(
        [&page] { return page.leftPanel()->registry()->api(Location::sLocalId) != nullptr; }, 30000));
}

TEST_F(SendReceiveWidgetTest, FormHoldsTheHeaderRowAndBothPanels)
{
    // Widgets are looked up by object name, which makes the names part of what is checked: after a
    // rename in the form this gives a null pointer.
    auto* check = mPage->findChild<QCheckBox*>(QStringLiteral("skipCheckBox"));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral("Hide transfer preview"));
    auto* queue = mPage->findChild<QToolButton*>(QStringLiteral("queueButton"));
    ASSERT_NE(queue, nullptr);
    // Nothing is pending on a new page, so the button starts disabled.
    EXPECT_FALSE(queue->isEnabled());
    EXPECT_EQ(queue->toolTip(), QStringLiteral("View pending files for transfer"));
    EXPECT_NE(mPage->findChild<QToolButton*>(QStringLiteral("diagnosisButton")), nullptr);
    EXPECT_NE(mPage->testTransfers()->testMenu()->findChild<QAction*>(QStringLiteral("testTransferLeftToRight")), nullptr);
    EXPECT_NE(mPage->testTransfers()->testMenu()->findChild<QAction*>(QStringLiteral("testTransferRightToLeft")), nullptr);

    ASSERT_EQ(mPage->splitter()->count(), 2);
    // Index 0 is the left side. The splitter holds the panels' content widgets, and since its
    // children are not collapsible, dragging the handle cannot shrink a panel to nothing.
    EXPECT_EQ(mPage->splitter()->widget(0), mPage->leftPanel()->contentWidget());
    EXPECT_EQ(mPage->splitter()->widget(1), mPage->rightPanel()->contentWidget());
    EXPECT_FALSE(mPage->splitter()->childrenCollapsible());

    // Ticking the box must reach startImmediately(), the value that decides whether a drop without
    // modifiers opens the preview.
    check->setChecked(true);
    EXPECT_TRUE(mPage->startImmediately());
}

TEST_F(SendReceiveWidgetTest, PanelLocationsAreListedOnceAndViewsRefreshedByLocation)
{
    selector(mPage->leftPanel()).setCurrentLocationId(remoteId());
    selector(mPage->rightPanel()).setCurrentLocationId(remoteId());
    // Both panels show the remote, yet its id appears once. With two different Locations the left
    // panel's comes first.
    EXPECT_EQ(mPage->panelLocations(), QList<Location::ID>{remoteId()});
    selector(mPage->rightPanel()).setCurrentLocationId(Location::sLocalId);
    EXPECT_EQ(mPage->panelLocations(), (QList<Location::ID>{remoteId(), Location::sLocalId}));

    // Only the left panel shows the remote at this point. The right one, on the Local Location, is
    // refreshed as well with true as the second argument.
    mPage->refreshLocationViews(remoteId(), true);
    EXPECT_TRUE(mPage->leftPanel()->browser()->isRefreshPending());
    EXPECT_TRUE(mPage->rightPanel()->browser()->isRefreshPending());
}

TEST_F(SendReceiveWidgetTest, ReadSettingsShowsTheEmptyPageUnlessTheRightPanelRemembersALocation)
{
    struct Case {
        const char* rightName;
        int page;
    };
    // The stored value is a Location's name, not its id. "Gone" names no Location in the model, so
    // the panel has nothing to come back to and shows the empty page.
    const Case cases[] = {{"", LocationPanel::kEmptyPage},
                          {"Local", LocationPanel::kBrowserPage},
                          {"Remote", LocationPanel::kBrowserPage},
                          {"Gone", LocationPanel::kEmptyPage}};
    for (const Case& c : cases) {
        {
            // Writes what an earlier run would have left. The inner scope ends the QSettings
            // object before the page reads the values.
            QSettings settings;
            settings.clear();
            settings.setValue("right.sendReceivePanel/currentLocation", c.rightName);
            settings.setValue("sendReceive/startTransferImmediately", true);
        }
        // mPage was built before these values were written, so each row builds its own page and
        // has it read them.
        SendReceiveWidget page;
        page.readSettings();
        EXPECT_EQ(page.rightPanel()->pageStack()->currentIndex(), c.page) << c.rightName;
        EXPECT_TRUE(page.startImmediately());
        EXPECT_TRUE(page.findChild<QCheckBox*>(QStringLiteral("skipCheckBox"))->isChecked());
    }
}

// Both panels on the Local Location, each in a folder of its own: after a restart each comes back
// to its own, and the right panel shows its Location rather than the invitation to add one.
TEST_F(SendReceiveWidgetTest, EachPanelComesBackToItsOwnLocationAndFolder)
{
    const QString home = sEnvironment->home();
    ASSERT_TRUE(QDir(home).mkpath("left-side") && QDir(home).mkpath("right-side"));
    const RemotePath leftFolder((home + "/left-side").toStdString());
    const RemotePath rightFolder((home + "/right-side").toStdString());
    // Relies on the Local Location being the first row of the model.
    const Location::ID local = LocationModel::sSingleton->locationAt(0)->mId;
    const auto folderOf = [](LocationPanel* panel) {
        // A panel that is not connected yet may have no browser model. The empty path then differs
        // from both folders, so the waits at the end go on polling instead of following a null
        // pointer.
        const FileBrowserModel* model = panel->browser()->fileBrowserModel();
        return model ? model->currentFolder() : RemotePath();
    };
    {
        // The first of two runs. This page is gone at the end of the block, so the second one has
        // to learn Locations and folders from what saveState() stored.
        SendReceiveWidget before;
        before.readSettings();
        const std::pair<LocationPanel*, RemotePath> sides[] = {{before.leftPanel(), leftFolder},
                                                               {before.rightPanel(), rightFolder}};
        for (const auto& [panel, folder] : sides) {
            selector(panel).setCurrentLocationId(local);
            panel->pageStack()->setCurrentIndex(LocationPanel::kBrowserPage);
            // navigateTo() is called on the browser's model, which may be null before the
            // connection is up, so the wait has to come first.
            ASSERT_TRUE(waitFor([&] { return panel->connectionState() == connection_state::Connected; }));
            ASSERT_TRUE(panel->browser()->fileBrowserModel()->navigateTo(folder));
        }
        QSettings settings;
        // The prefixes keep the two panels' entries apart. With a common one the second save would
        // overwrite the first, and both panels would come back to the same folder.
        before.leftPanel()->saveState(settings, QStringLiteral("left"));
        before.rightPanel()->saveState(settings, QStringLiteral("right"));
    }

    SendReceiveWidget after;
    after.readSettings();
    // Location and page are restored by the time readSettings() returns, whereas the folders may
    // come later, hence the waits below.
    EXPECT_EQ(selector(after.rightPanel()).currentLocationId(), local);
    EXPECT_EQ(after.rightPanel()->pageStack()->currentIndex(), LocationPanel::kBrowserPage);
    EXPECT_TRUE(waitFor([&] { return folderOf(after.leftPanel()) == leftFolder; }))
        << folderOf(after.leftPanel()).genericString();
    EXPECT_TRUE(waitFor([&] { return folderOf(after.rightPanel()) == rightFolder; }))
        << folderOf(after.rightPanel()).genericString();
}

// On a first start the right panel offers to add a Location or to switch to Local: its selector
// shows no Location meanwhile, also once the Local Location has connected in its registry. Any
// Location shown in the selector is the one the page shows.
TEST_F(SendReceiveWidgetTest, FirstStartRightPanelSelectorAndPageAgree)
{
    // SetUp() has cleared the settings, so reading them gives the state of a first start.
    mPage->readSettings();
    mPage->show();
    LocationPanel& right = *mPage->rightPanel();
    // The same state is checked at three moments, and the when text names the one that failed.
    // Page, selector and buttons have to agree each time.
    const auto expectEmpty = [&](const char* when) {
        EXPECT_EQ(right.pageStack()->currentIndex(), LocationPanel::kEmptyPage) << when;
        EXPECT_TRUE(selector(&right).currentLocationId().isNull()) << when;
        EXPECT_TRUE(selector(&right).currentText().isEmpty()) << when;
        EXPECT_FALSE(right.connectButton()->isEnabled()) << when;
        EXPECT_EQ(right.connectButton()->text(), QStringLiteral("Connect")) << when;
        EXPECT_FALSE(right.refreshButton()->isEnabled()) << when;
    };
    expectEmpty("at start");
    ASSERT_TRUE(waitFor([&] { return right.registry()->api(Location::sLocalId) != nullptr; }));
    // Lets queued reactions to the connection run, so that one which puts Local into the selector
    // would show up in the second check.
    QCoreApplication::processEvents();
    expectEmpty("after Local connected");

    // Sends the link's signal in place of a click. Local is already connected, so the button must
    // read "Connected" at once, without a wait, and stay disabled.
    emit right.switchLink()->linkActivated(QStringLiteral("link"));
    EXPECT_EQ(selector(&right).currentLocationId(), Location::sLocalId);
    EXPECT_EQ(right.pageStack()->currentIndex(), LocationPanel::kBrowserPage);
    EXPECT_EQ(right.connectButton()->text(), QStringLiteral("Connected"));
    EXPECT_FALSE(right.connectButton()->isEnabled());

    // Back to the empty page; the user picks the remote Location: it shows at once and connects.
    right.showEmptyPage();
    expectEmpty("empty again");
    selector(&right).setCurrentLocationId(remoteId());
    // QComboBox sends activated for a choice made by the user, not for a change made by code, so
    // the test sends it itself after setting the remote.
    emit selector(&right).activated(selector(&right).currentIndex());
    EXPECT_EQ(right.pageStack()->currentIndex(), LocationPanel::kBrowserPage);
    EXPECT_TRUE(waitFor([&] { return right.connectButton()->text() == QStringLiteral("Connected"); }));
    EXPECT_EQ(right.connectionState(), connection_state::Connected);
}

TEST_F(SendReceiveWidgetTest, TheLocationModelPicksAPanelsLocation)
{
    // The first argument picks the panel, 1 for the right and 0 for the left. The third is the
    // mode: 1 connects here, while 0 below only selects. The last one marks the Location as new.
    emit LocationModel::sSingleton->selectPanelLocation(1, remoteId(), 1, true);
    EXPECT_EQ(selector(mPage->rightPanel()).currentLocationId(), remoteId());
    // Holds from the request until the connection is made, so it has to be seen before the wait
    // and be gone after it.
    EXPECT_TRUE(mPage->rightPanel()->newLocationPending());
    EXPECT_TRUE(waitFor([this] { return mPage->rightPanel()->connectionState() == connection_state::Connected; }));
    EXPECT_FALSE(mPage->rightPanel()->newLocationPending()) << "used at the connection";

    emit LocationModel::sSingleton->selectPanelLocation(0, remoteId(), 0, false);
    EXPECT_EQ(selector(mPage->leftPanel()).currentLocationId(), remoteId());
    EXPECT_NE(mPage->leftPanel()->registry()->state(), connection_state::Connecting) << "mode 0 does not connect";
}

TEST_F(SendReceiveWidgetTest, ConnectionsAreRelayed)
{
    QSignalSpy relayed(mPage.get(), &SendReceiveWidget::locationConnectionChanged);
    selector(mPage->leftPanel()).setCurrentLocationId(remoteId());
    // The click is what starts the connection; the line above only chooses the Location.
    mPage->leftPanel()->connectButton()->click();
    ASSERT_TRUE(waitFor([this] { return mPage->leftPanel()->connectionState() == connection_state::Connected; }));
    ASSERT_FALSE(relayed.isEmpty());
    // Other states may be relayed on the way, so only the last emission is compared: the state is
    // its first argument and the Location's id its second.
    EXPECT_EQ(relayed.last().at(0).toInt(), connection_state::Connected);
    EXPECT_EQ(relayed.last().at(1).toUuid(), remoteId());
}

// The index has to be below the spy's count, so the tests first assert the count or that the spy
// is not empty.
QString textOf(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(0).value<StatusMessage>().text;
}

TEST_F(SendReceiveWidgetTest, DownloadLinkRequestsThatCannotBeServedAreTurnedAway)
{
    QSignalSpy warnings(mPage.get(), &SendReceiveWidget::statusWarning);
    QSignalSpy messages(mPage.get(), &SendReceiveWidget::statusMessage);
    FilesData item;
    item.path = item.logicalPath = boost::filesystem::path("/data/in/a.txt");
    LocationPanel* panel = mPage->leftPanel();

    emit panel->downloadLinkRequested(Location::sLocalId, {item}, "/data/in", "127.0.0.1", "", "");
    emit panel->downloadLinkRequested(remoteId(), {}, "/data/in", "127.0.0.2", "", "");
    // Five requests give four warnings: this one, with an id that no Location has, ends without
    // any. The texts below therefore belong to the first, second, fourth and fifth request.
    emit panel->downloadLinkRequested(QUuid::createUuid(), {item}, "/data/in", "127.0.0.2", "", "");
    emit panel->uploadLinkRequested(Location::sLocalId, "/data/in", "127.0.0.1", "", "", 36);
    emit panel->uploadLinkRequested(remoteId(), "", "127.0.0.2", "", "", 36);
    ASSERT_EQ(warnings.count(), 4);
    EXPECT_EQ(textOf(warnings, 0), "Cannot share local files.");
    EXPECT_EQ(textOf(warnings, 1), "No files selected to share.");
    EXPECT_EQ(textOf(warnings, 2), "Cannot share local path.");
    EXPECT_EQ(textOf(warnings, 3), "No path selected to share.");
    EXPECT_TRUE(messages.isEmpty()) << "nothing was started";
}

TEST_F(SendReceiveWidgetTest, SharedDownloadLinkReportsThenRefreshesTheSharingPanel)
{
    QMainWindow window; // the dialogs' parent
    LocationPanel* panel = mPage->leftPanel();
    selector(panel).setCurrentLocationId(remoteId());
    selector(mPage->rightPanel()).setCurrentLocationId(Location::sLocalId);

    // Status texts and the sharedLinkCreated signal go into one list, because the order between
    // two different signals is what the test checks.
    QStringList events;
    QObject::connect(mPage.get(), &SendReceiveWidget::statusMessage, mPage.get(),
            [&events](const StatusMessage& msg) { events.append(msg.text); });
    QObject::connect(mPage.get(), &SendReceiveWidget::sharedLinkCreated, mPage.get(),
            [&events] { events.append("sharedLinkCreated"); });
    const auto okStep = [](QWidget* dialog) {
        dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
    };
    // Two dialogs appear in turn: the first is confirmed through its Ok button, the second simply
    // accepted. The events are checked right after the request, with no wait, so both dialogs have
    // to be over by the time the signal returns.
    ModalScript script({okStep, [](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); }});

    FilesData item;
    item.path = item.logicalPath = boost::filesystem::path("/data/in/a.txt");
    const std::string address = sEnvironment->remote().server().address();
    emit panel->downloadLinkRequested(remoteId(), {item}, "/data/in", QString::fromStdString(address), "", "");

    ASSERT_EQ(events.size(), 3) << events.join(" | ").toStdString();
    EXPECT_EQ(events[0], "Creating shared link...");
    // Only the beginning is compared, since the rest of the link is not known in advance.
    EXPECT_TRUE(events[1].startsWith("Download link created: velmorant://")) << events[1].toStdString();
    EXPECT_EQ(events[2], "sharedLinkCreated");
    EXPECT_TRUE(panel->browser()->isRefreshPending());
    EXPECT_FALSE(mPage->rightPanel()->browser()->isRefreshPending()) << "the Local Location is left alone";
}

TEST_F(SendReceiveWidgetTest, BrowserSelectionReachesThePageAsADownloadLinkRequest)
{
    QMainWindow window;
    LocationPanel* panel = mPage->rightPanel();
    selector(panel).setCurrentLocationId(remoteId());
    QSignalSpy requests(panel, &LocationPanel::downloadLinkRequested);
    QSignalSpy warnings(mPage.get(), &SendReceiveWidget::statusWarning);
    // Rejects the dialog, so the request ends as cancelled and no link is made. What matters here
    // is the way the request takes up to the dialog.
    ModalScript script({[](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); }});

    FilesData a;
    a.path = a.logicalPath = boost::filesystem::path("/data/in/a.txt");
    FilesData sub;
    sub.path = sub.logicalPath = boost::filesystem::path("/data/in/sub");
    sub.type = FilesData::DirectoryType;
    // The browser's signal carries only the items. The panel passes them on with its Location's id
    // in front and their folder behind, here /data/in, the parent of both a.txt and sub.
    emit panel->browser()->downloadLinkRequested({a, sub});

    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests[0][0].toUuid(), remoteId());
    EXPECT_EQ(requests[0][1].value<QList<FilesData>>().size(), 2);
    EXPECT_EQ(requests[0][2].toString(), "/data/in");
    EXPECT_EQ(script.done(), 1);
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_EQ(textOf(warnings, int(warnings.count()) - 1), "Download link creation cancelled.");
}

TEST_F(SendReceiveWidgetTest, SharedFolderReportsThenRefreshesTheSharingPanel)
{
    QMainWindow window;
    LocationPanel* panel = mPage->rightPanel();
    selector(panel).setCurrentLocationId(remoteId());
    QSignalSpy created(mPage.get(), &SendReceiveWidget::sharedLinkCreated);
    QSignalSpy messages(mPage.get(), &SendReceiveWidget::statusMessage);
    // The same two steps as for a download link, Ok in the first dialog and then the second one
    // accepted, so done() must give 2.
    ModalScript script({[](QWidget* dialog) {
                            dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
                        },
                        [](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); }});

    const std::string address = sEnvironment->remote().server().address();
    emit panel->uploadLinkRequested(remoteId(), "/data/in", QString::fromStdString(address), "", "", 36);

    EXPECT_EQ(script.done(), 2);
    ASSERT_EQ(created.count(), 1);
    // Just the announcement and the result: a second report of either would raise the count.
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(textOf(messages, 0), "Creating shared link...");
    EXPECT_TRUE(textOf(messages, 1).startsWith("Folder shared: velmorant://")) << textOf(messages, 1).toStdString();
    EXPECT_TRUE(panel->browser()->isRefreshPending());
}

// The automation dialog as a script: records each request and answers with a set outcome.
class ScriptedAutomation : public WatchFolderAutomationUi {
public:
    // The previous implementation is fetched before the body installs this one, and the destructor
    // puts it back. Objects of this class must therefore end in the reverse order of their
    // creation, as local variables do.
    ScriptedAutomation() : mPrevious(Seam<WatchFolderAutomationUi>::get()) { Seam<WatchFolderAutomationUi>::install(this); }
    ~ScriptedAutomation() override { Seam<WatchFolderAutomationUi>::install(mPrevious); }

    int createWatchFolderAutomation(bool optional, const Location::ID& id, const QString& path,
                                    QString& message) override
    {
        // Both truth values are written as 1 or 0: an optional request for the expected Location
        // and /data/in gives "1 1 /data/in". The id itself is not recorded, only whether it
        // matches.
        requests << QStringLiteral("%1 %2 %3").arg(optional).arg(id == mExpectedId).arg(path);
        // The caller gets the text through message and the outcome as the return value: 0 comes
        // with the success text, any other value with the cancelled one.
        message = result == 0 ? QStringLiteral("Watch folder automation created successfully.")
                              : QStringLiteral("Watch folder automation setup cancelled.");
        return result;
    }

    // Has to be set before the first request, or the second digit of the recorded text comes out
    // as 0.
    Location::ID mExpectedId;
    int result = 0;
    QStringList requests;

private:
    // Not owned, only remembered so that the destructor can install it again.
    WatchFolderAutomationUi* mPrevious;
};

TEST_F(SendReceiveWidgetTest, WatchFolderAutomationIsCheckedThenHandedToTheDialog)
{
    ScriptedAutomation automation;
    automation.mExpectedId = remoteId();
    LocationPanel* panel = mPage->leftPanel();
    selector(panel).setCurrentLocationId(remoteId());
    selector(mPage->rightPanel()).setCurrentLocationId(Location::sLocalId);
    QSignalSpy warnings(mPage.get(), &SendReceiveWidget::statusWarning);
    QSignalSpy messages(mPage.get(), &SendReceiveWidget::statusMessage);

    // This request and the next are refused before the dialog is asked, one for the Local Location
    // and one for its path, so the list of recorded requests stays empty.
    emit panel->watchfolderAutomationRequested(false, Location::sLocalId, "/data/in", 60);
    emit panel->watchfolderAutomationRequested(false, remoteId(), "", 60);
    ASSERT_EQ(warnings.count(), 2);
    EXPECT_EQ(textOf(warnings, 0), "Cannot add watchfolder to local location.");
    EXPECT_EQ(textOf(warnings, 1), "No path selected for watchfolder automation.");
    EXPECT_TRUE(automation.requests.isEmpty());

    // The first request that reaches the dialog. Its last argument, 60, is not among the values
    // createWatchFolderAutomation() receives, so the recorded text does not show it.
    emit panel->watchfolderAutomationRequested(true, remoteId(), "/data/in", 60);
    EXPECT_EQ(automation.requests, QStringList{"1 1 /data/in"});
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(textOf(messages, 0), "Creating watch folder automation...");
    EXPECT_EQ(textOf(messages, 1), "Watch folder automation created successfully.");
    EXPECT_TRUE(panel->browser()->isRefreshPending());
    EXPECT_TRUE(mPage->rightPanel()->browser()->isRefreshPending()) << "the Local Location is refreshed too";

    // The dialog now answers with another outcome. Its text has to arrive as a warning instead of
    // a status message, the third one after the two refusals above.
    automation.result = 1;
    emit panel->watchfolderAutomationRequested(false, remoteId(), "/data/in", 60);
    ASSERT_EQ(warnings.count(), 3);
    EXPECT_EQ(textOf(warnings, 2), "Watch folder automation setup cancelled.");
}

} // namespace
