/*
 * Drives a whole location panel against a real test server and checks that the selector, buttons,
 * browser, breadcrumbs and location records agree. Choosing a location decides what the panel
 * describes; the registry holds a connection and a browser model per location and can connect one
 * that is not shown. Connection changes come back as signals, after which the server's version and
 * permissions are stored in the location's record and passed to the browser if that location is
 * shown. The server environment and the location model outlive a single test, while the panel is
 * built anew for each.
 */
#include "core/browser/connection/apiselectionmodel.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/browser/tree/filebrowserproxymodel.h"
#include "core/common/localserver.h"
#include "core/locations/locationmodel.h"
#include "panelfixture.h"
#include "ui/browser/breadcrumb/breadcrumbbar.h"
#include "ui/browser/breadcrumb/breadcrumbwidget.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationcontrols.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/sendlist/filetreepaddinglabel.h"
#include "ui/browser/tree/filebrowsertreeview.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTemporaryFile>
#include <QToolButton>

#include <filesystem>

namespace {

using panel_test::PanelEnvironment;
using S = FileBrowserTreeView::ShortcutId;

class LocationPanelTest : public ::testing::Test {
protected:
    // Built once for the suite and shared by its tests. What a test changes in it, or in the
    // location model, is still there for the next one.
    static void SetUpTestSuite() { sEnvironment = new PanelEnvironment; }
    static void TearDownTestSuite()
    {
        delete sEnvironment;
        sEnvironment = nullptr;
    }

    void SetUp() override
    {
        // A failed assertion in SetUp makes GoogleTest skip the test body, so no test runs with an
        // empty mPanel.
        ASSERT_TRUE(sEnvironment->ready()) << sEnvironment->error();
        mPanel = panel_test::makePanel();
    }

    PanelEnvironment& env() { return *sEnvironment; }
    const Location::ID& remoteId() { return sEnvironment->remoteId(); }
    LocationComboBox& selector() { return *mPanel->locationSelector(); }
    FileBrowserTreeView& view() { return *mPanel->browser(); }

    // The content widget lives in the page's splitter in the program; here it is a window.
    void showPanel()
    {
        mPanel->contentWidget()->setParent(nullptr);
        mPanel->contentWidget()->resize(600, 400);
        mPanel->contentWidget()->show();
    }

    // Selects the remote first, because the connect button acts on the location shown. Login is
    // asynchronous, hence the wait. A failed assertion here leaves only this helper, and the
    // calling test continues with its next line.
    void connectRemote()
    {
        selector().setCurrentLocationId(remoteId());
        mPanel->connectButton()->click();
        ASSERT_TRUE(waitFor([this] { return mPanel->connectionState() == connection_state::Connected; }));
    }

    // Owned by the suite: set in SetUpTestSuite, deleted and reset to null in TearDownTestSuite.
    static inline PanelEnvironment* sEnvironment = nullptr;
    std::unique_ptr<LocationPanel> mPanel;
};

// The panel offers the local home folder and refuses local files while it shows the Local
// Location, and the reverse for any other; the selector's first show reports the row really
// shown, so a remote Location restored before the show never gets the local home folder.
TEST_F(LocationPanelTest, HomeFolderOnlyForTheLocalLocationAlsoAtTheFirstShow)
{
    // Selected before the show, so the report made by the first show is the one under test. Row 0
    // is the Local Location, and a report of row 0 here would offer the local home folder for the
    // remote.
    selector().setCurrentLocationId(remoteId());
    mPanel->browser()->setHomeFolderAvailable(true); // as a wrong first report would leave it
    QSignalSpy selected(mPanel.get(), &LocationPanel::locationSelectionChanged);
    showPanel();
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_EQ(selected.last().at(0).toUuid(), remoteId());
    EXPECT_FALSE(view().homeFolderAvailable());
    EXPECT_TRUE(view().acceptsUrlDrops());

    // The two settings swap together: the local home folder is offered only here, and URL drops
    // are accepted only for the remote.
    selector().setCurrentLocationId(Location::sLocalId);
    EXPECT_TRUE(view().homeFolderAvailable());
    EXPECT_FALSE(view().acceptsUrlDrops());
    EXPECT_EQ(selected.last().at(0).toUuid(), Location::sLocalId);
    EXPECT_EQ(mPanel->registry()->selectedId(), Location::sLocalId);
}

TEST_F(LocationPanelTest, ConnectionStateIsMirroredAndTheServerIsAsked)
{
    QSignalSpy changes(mPanel.get(), &LocationPanel::locationConnectionChanged);
    showPanel();
    selector().setCurrentLocationId(remoteId());
    // The state before connecting: there is something to connect, but nothing to refresh.
    EXPECT_TRUE(mPanel->connectButton()->isEnabled());
    EXPECT_FALSE(mPanel->refreshButton()->isEnabled());
    connectRemote();

    EXPECT_FALSE(mPanel->connectButton()->isEnabled());
    EXPECT_EQ(mPanel->connectButton()->text(), QStringLiteral("Connected"));
    EXPECT_TRUE(mPanel->refreshButton()->isEnabled());
    EXPECT_TRUE(selector().controls()->configButton()->isEnabled());
    EXPECT_TRUE(selector().controls()->disconnectButton()->isEnabled());
    EXPECT_EQ(mPanel->pageStack()->currentIndex(), LocationPanel::kBrowserPage);
    // Earlier changes may be in the list too, so the last two are read from its end. Without at
    // least two entries, the index count - 2 would be negative.
    ASSERT_GE(changes.count(), 2);
    EXPECT_EQ(changes.at(changes.count() - 2).at(0).toInt(), connection_state::Connecting);
    EXPECT_EQ(changes.last().at(0).toInt(), connection_state::Connected);
    EXPECT_EQ(changes.last().at(1).toUuid(), remoteId());

    // What the server said reached the browser and the Location.
    EXPECT_EQ(view().serverApiVersion(), 70);
    EXPECT_TRUE(view().shortcut(S::NewFolderShortcut)->isEnabled());
    const Location* remote = LocationModel::sSingleton->findById(remoteId());
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->mApiVersion, 70);
    EXPECT_FALSE(remote->mServerVersion.isEmpty());
    EXPECT_FALSE(remote->mServerUid.isEmpty());
    // The record must hold exactly the permissions of the user who logged in.
    EXPECT_EQ(remote->mPermissions, browser_test::browserUser().permissions);
    EXPECT_TRUE(mPanel->expectedAddress().startsWith(QStringLiteral("127.0.0.1"))) << mPanel->expectedAddress().toStdString();
    // The same server uid is reached by two ways, the panel's last answer and the stored record,
    // and they must match.
    EXPECT_EQ(mPanel->lastServerInfo().serverUid, remote->mServerUid.toStdString());

    // The signal is emitted by hand, without opening the popup. The state is read straight after
    // it with no wait, so the disconnect has to be complete when the emit returns.
    emit selector().requestDisconnect();
    EXPECT_EQ(mPanel->connectionState(), connection_state::NotConnected);
    EXPECT_TRUE(mPanel->connectButton()->isEnabled());
    EXPECT_EQ(mPanel->connectButton()->text(), QStringLiteral("Connect"));
    EXPECT_FALSE(mPanel->refreshButton()->isEnabled());
    EXPECT_FALSE(selector().controls()->disconnectButton()->isEnabled());
}

// A Location that connects while another is shown: its record learns the server's facts and
// the page hears of it, but the buttons and the browser keep describing the shown Location.
TEST_F(LocationPanelTest, AnotherLocationConnectingLeavesTheShownOneAlone)
{
    showPanel();
    selector().setCurrentLocationId(remoteId());
    // The page is turned away from the browser first; otherwise the later check for kBrowserPage
    // could pass although nothing had switched it.
    mPanel->pageStack()->setCurrentIndex(LocationPanel::kEmptyPage);
    // Version 5 is a marker. If Local's answer reached the browser by mistake, the marker would be
    // overwritten and the check below would fail.
    mPanel->browser()->setServerCapabilities(false, false, false, false, false, false, 5);
    QSignalSpy changes(mPanel.get(), &LocationPanel::locationConnectionChanged);

    // Disconnected first, so that connectLocation has to make a new connection and report it, even
    // if Local was connected already.
    mPanel->registry()->disconnectLocation(Location::sLocalId, QStringLiteral("test"), false);
    mPanel->registry()->connectLocation(Location::sLocalId);
    ASSERT_TRUE(waitFor([this] {
        return mPanel->registry()->api(Location::sLocalId) != nullptr;
    }));
    EXPECT_EQ(changes.last().at(0).toInt(), connection_state::Connected);
    EXPECT_EQ(changes.last().at(1).toUuid(), Location::sLocalId);
    EXPECT_EQ(mPanel->pageStack()->currentIndex(), LocationPanel::kBrowserPage);
    EXPECT_TRUE(mPanel->connectButton()->isEnabled()) << "the remote shown is not connected";
    EXPECT_EQ(view().serverApiVersion(), 5) << "the Local server's answer is not the shown server's";
    // The record of the Local Location does learn its version, although the browser keeps the
    // marker.
    EXPECT_GT(LocationModel::sSingleton->findById(Location::sLocalId)->mApiVersion, 0);
}

// The panel showed Local, then the remote; Local connecting late reloads Local's own model, and
// none of that may move the path shown or the folder that a drop on the panel goes into.
TEST_F(LocationPanelTest, ALocationLeftBehindConnectingLateLeavesThePathAndTheDropFolder)
{
    showPanel();
    // Local is shown first so that the panel has once followed Local's model. A link to that model
    // kept after the change to the remote would then show up in the checks below.
    selector().setCurrentLocationId(Location::sLocalId);
    ASSERT_EQ(view().fileBrowserModel(), mPanel->registry()->fileBrowserModel(Location::sLocalId));
    connectRemote();
    const FileBrowserModel* remote = mPanel->registry()->fileBrowserModel(remoteId());
    // Kept as the reference: the breadcrumbs must show this folder now, and the breadcrumbs and
    // the drop zone after Local has connected.
    const std::string shown = remote->currentFolder().genericString();
    // rfind with position 0 finds the text only at the very start, so this checks that the path
    // begins with /data.
    ASSERT_EQ(shown.rfind("/data", 0), 0u) << shown;
    ASSERT_EQ(mPanel->breadCrumbs()->bar()->path().toStdString(), shown);

    FileBrowserModel* local = mPanel->registry()->fileBrowserModel(Location::sLocalId);
    // Proves that Local's model really moved. Without a move there, the checks that nothing
    // changed in the panel would mean nothing.
    QSignalSpy localMoves(local, &FileBrowserModel::navigationChanged);
    mPanel->registry()->disconnectLocation(Location::sLocalId, QStringLiteral("test"), false);
    mPanel->registry()->connectLocation(Location::sLocalId);
    ASSERT_TRUE(waitFor([this] { return mPanel->registry()->api(Location::sLocalId) != nullptr; }));
    ASSERT_FALSE(localMoves.isEmpty()) << "the late connect loads Local's start folder";

    EXPECT_EQ(mPanel->breadCrumbs()->bar()->path().toStdString(), shown);
    EXPECT_EQ(mPanel->dropZone()->folder().generic_string(), shown);
    EXPECT_EQ(view().fileBrowserModel(), mPanel->registry()->fileBrowserModel(remoteId()));
}

// A shared folder opened as a Location, then deleted on its server: the server refuses every
// command of that login. The panel says so and shows the Location as not connected, and does
// not log in again with a link that is gone.
TEST_F(LocationPanelTest, ASharedFolderDeletedOnItsServerIsShownAsRefusedAndNotConnected)
{
    // Made directly in the server's folder on disk; the server knows the same folder as
    // /data/shared.
    std::filesystem::create_directories(env().remote().local("shared"));
    browser_test::writeFile(env().remote().local("shared/kept.txt"));
    // A second login, apart from the panel's. It creates the token and deletes it later, while the
    // panel only uses it.
    const zx::velmorant::SharedApi owner = env().remote().login();
    ASSERT_TRUE(owner);
    const std::string path = "/data/shared";
    // The 1 is widened before the shift, as shifting a plain int by 62 places is undefined.
    const uint64_t permissions = 0x20000006 | (uint64_t(1) << 62);
    zx::velmorant::APIResponse made;
    ASSERT_TRUE(owner->createAPIToken(&path, nullptr, nullptr, nullptr, &permissions, &made)) << made.message;
    std::string token;
    made.returnValue.getOr("token", token, std::string(), std::string());
    ASSERT_FALSE(token.empty());

    Location shared = PanelEnvironment::remoteLocation(QStringLiteral("Shared"), env().remote());
    // This location logs in with the token, so it loses its access when the token is deleted.
    shared.mLogin = LoginCredentials(true, token, std::string(), QByteArray());
    shared.mNavigation = boost::filesystem::path();
    LocationModel::sSingleton->appendLocation(shared);
    showPanel();
    selector().setCurrentLocationId(shared.mId);
    mPanel->connectButton()->click();
    ASSERT_TRUE(waitFor([this] { return mPanel->connectionState() == connection_state::Connected; }));
    // Rows in the view show that the token worked and the folder was listed, so the refusal later
    // on can only come from the deletion.
    ASSERT_TRUE(waitFor([this] { return view().proxyModel()->rowCount() > 0; }));

    // Shortened so that reconnect ticks fall within the wait below; with a long interval, the
    // panel would seem to stay disconnected merely because no tick had come.
    mPanel->registry()->setReconnectInterval(50);
    QSignalSpy warnings(mPanel->registry(), &ApiSelectionModel::statusWarning);
    zx::velmorant::APIResponse deleted;
    ASSERT_TRUE(owner->deleteAPIToken(token, &deleted)) << deleted.message;
    // The refresh sends a command with the deleted token. The server's refusal of it is what turns
    // the panel to not connected.
    view().refresh();
    ASSERT_TRUE(waitFor([this] { return mPanel->connectionState() == connection_state::NotConnected; }));
    // Ticks that would log in again, had the link not been found gone.
    QTest::qWait(500);
    EXPECT_EQ(mPanel->connectionState(), connection_state::NotConnected);
    EXPECT_TRUE(view().emptyStateText().startsWith(QStringLiteral("Not Connected")));
    EXPECT_TRUE(view().disconnectReason().contains(QStringLiteral("Token not found"))) << "the reason painted";
    EXPECT_TRUE(mPanel->connectButton()->isEnabled());
    EXPECT_EQ(mPanel->connectButton()->text(), QStringLiteral("Connect"));
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.last().at(0).value<StatusMessage>().text.contains(QStringLiteral("Token not found")));

    // The location model is shared by the tests of this suite, so the row added above is taken out
    // again.
    LocationModel::sSingleton->removeRows(LocationModel::sSingleton->indexById(shared.mId, 0).row(), 1);
}

TEST_F(LocationPanelTest, CapabilitiesFollowTheServersVersionAndAFailedAskChangesNothing)
{
    selector().setCurrentLocationId(remoteId());
    browser_test::BrowserServer::Options oldServer;
    oldServer.extraArguments = {"--api-version", "25"};
    browser_test::BrowserServer old(oldServer);
    ASSERT_TRUE(old.started()) << old.error();

    const zx::velmorant::SharedApi api = old.login();
    // The connection and the location id are separate arguments, so this other server's answer is
    // booked under the remote's id without the panel connecting to it.
    mPanel->checkServerSupport(api, remoteId());
    EXPECT_EQ(view().serverApiVersion(), 25);
    EXPECT_TRUE(view().shortcut(S::NewFolderShortcut)->isEnabled());

    // The same connection is now closed, so the second ask fails. Version 7 and the switched-off
    // capabilities are markers that a failed ask must leave alone, and the record must still say
    // 25 from the first one.
    api->disconnect();
    mPanel->browser()->setServerCapabilities(false, false, false, false, false, false, 7);
    mPanel->checkServerSupport(api, remoteId());
    EXPECT_EQ(view().serverApiVersion(), 7);
    EXPECT_FALSE(view().shortcut(S::NewFolderShortcut)->isEnabled());
    EXPECT_EQ(LocationModel::sSingleton->findById(remoteId())->mApiVersion, 25);
}

TEST_F(LocationPanelTest, DropsCollectUntilTheFilesAreSetOrCleared)
{
    QSignalSpy dropped(mPanel.get(), &LocationPanel::pathsDropped);
    auto item = [](const char* path) {
        FilesData data;
        data.path = boost::filesystem::path(path);
        data.logicalPath = data.path;
        return data;
    };
    // Drops from the drop zone, the breadcrumbs and the tree go into one collection. The panel's
    // signal carries the whole collection, the folder and the modifiers: after a and then b it
    // lists two files, with /data/x as their folder.
    emit mPanel->dropZone()->pathsDropped({item("/data/x/a")}, Qt::ShiftModifier);
    emit mPanel->breadCrumbs()->pathsDropped({item("/data/x/b")}, Qt::NoModifier);
    ASSERT_EQ(dropped.count(), 2);
    EXPECT_EQ(dropped.at(0).at(2).value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
    EXPECT_EQ(dropped.at(1).at(0).value<QList<FilesData>>().size(), 2);
    EXPECT_EQ(dropped.at(1).at(1).toString(), QStringLiteral("/data/x"));

    // setFiles replaces what was collected. With c set and d dropped the list holds 2 files; had a
    // and b stayed, it would hold 4.
    mPanel->setFiles({item("/data/y/c")});
    emit view().pathsDropped({item("/data/y/d")}, Qt::NoModifier);
    EXPECT_EQ(dropped.last().at(0).value<QList<FilesData>>().size(), 2);
    // After clearing, the next drop starts from nothing, so d alone makes 1.
    mPanel->clearFiles();
    emit view().pathsDropped({item("/data/y/d")}, Qt::NoModifier);
    EXPECT_EQ(dropped.last().at(0).value<QList<FilesData>>().size(), 1);
}

TEST_F(LocationPanelTest, SettingsRoundTrip)
{
    QTemporaryFile file;
    // A QTemporaryFile has no file name until it is opened.
    ASSERT_TRUE(file.open());
    QSettings settings(file.fileName(), QSettings::IniFormat);

    selector().setCurrentLocationId(remoteId());
    view().header()->resizeSection(0, 234);
    view().header()->setSortIndicator(2, Qt::DescendingOrder);
    // The second argument prefixes the keys, so several panels can share one settings file.
    mPanel->saveState(settings, QStringLiteral("left"));
    EXPECT_EQ(settings.value("left.sendReceivePanel/currentLocation").toString(), QStringLiteral("Remote"));
    // QSettings numbers array entries from 1 and stores their count under size, so column 0 is
    // found under sections/1.
    EXPECT_EQ(settings.value("left.sendReceivePanel/sections/1/width").toInt(), 234);
    EXPECT_EQ(settings.value("left.sendReceivePanel/sections/size").toInt(), 1);
    EXPECT_EQ(settings.value("left.sendReceivePanel/sortIndicatorSection").toInt(), 2);
    // The order is stored as a number, and 1 is Qt::DescendingOrder.
    EXPECT_EQ(settings.value("left.sendReceivePanel/sortIndicatorOrder").toInt(), 1);

    // A fresh panel, so the values checked next can only come from the settings and not from what
    // the first panel still holds.
    const auto restored = panel_test::makePanel();
    restored->restoreState(settings, QStringLiteral("left"));
    EXPECT_EQ(restored->locationSelector()->currentLocationId(), remoteId());
    EXPECT_EQ(restored->browser()->header()->sectionSize(0), 234);
    EXPECT_EQ(restored->browser()->header()->sortIndicatorSection(), 2);
    EXPECT_EQ(restored->browser()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Restoring connects the restored Location.
    EXPECT_TRUE(waitFor([&] { return restored->connectionState() == connection_state::Connected; }));

    // An unknown name leaves the selection; missing keys give the defaults.
    settings.clear();
    settings.setValue("right.sendReceivePanel/currentLocation", "No such Location");
    // The panel still has width 234 and a descending sort on column 2 from the restore before.
    // Missing keys must reset these, not leave them, while the unknown location name leaves the
    // remote selected.
    restored->restoreState(settings, QStringLiteral("right"));
    EXPECT_EQ(restored->locationSelector()->currentLocationId(), remoteId());
    EXPECT_TRUE(restored->browser()->pathColumnFitted()) << "no width: the Path column fills the room";
    // Saved under a third prefix that holds nothing yet, so the absent width key shows that it was
    // not written.
    restored->saveState(settings, QStringLiteral("fitted"));
    EXPECT_FALSE(settings.contains("fitted.sendReceivePanel/sections/1/width")) << "a fitted width is not kept";
    EXPECT_EQ(restored->browser()->header()->sortIndicatorSection(), 0);
    EXPECT_EQ(restored->browser()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

} // namespace
