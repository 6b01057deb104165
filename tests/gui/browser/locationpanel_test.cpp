#include "core/browser/connection/apiselectionmodel.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/common/localserver.h"
#include "core/locations/locationmodel.h"
#include "panelfixture.h"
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
#include <QTemporaryFile>
#include <QToolButton>

namespace {

using panel_test::PanelEnvironment;
using S = FileBrowserTreeView::ShortcutId;

class LocationPanelTest : public ::testing::Test {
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

    void connectRemote()
    {
        selector().setCurrentLocationId(remoteId());
        mPanel->connectButton()->click();
        ASSERT_TRUE(waitFor([this] { return mPanel->connectionState() == connection_state::Connected; }));
    }

    static inline PanelEnvironment* sEnvironment = nullptr;
    std::unique_ptr<LocationPanel> mPanel;
};

// The panel offers the local home folder and refuses local files while it shows the Local
// Location, and the reverse for any other; the selector's first show reports the row really
// shown, so a remote Location restored before the show never gets the local home folder.
TEST_F(LocationPanelTest, HomeFolderOnlyForTheLocalLocationAlsoAtTheFirstShow)
{
    selector().setCurrentLocationId(remoteId());
    mPanel->browser()->setHomeFolderAvailable(true); // as a wrong first report would leave it
    QSignalSpy selected(mPanel.get(), &LocationPanel::locationSelectionChanged);
    showPanel();
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_EQ(selected.last().at(0).toUuid(), remoteId());
    EXPECT_FALSE(view().homeFolderAvailable());
    EXPECT_TRUE(view().acceptsUrlDrops());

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
    EXPECT_TRUE(mPanel->connectButton()->isEnabled());
    EXPECT_FALSE(mPanel->refreshButton()->isEnabled());
    connectRemote();

    EXPECT_FALSE(mPanel->connectButton()->isEnabled());
    EXPECT_EQ(mPanel->connectButton()->text(), QStringLiteral("Connected"));
    EXPECT_TRUE(mPanel->refreshButton()->isEnabled());
    EXPECT_TRUE(selector().controls()->configButton()->isEnabled());
    EXPECT_TRUE(selector().controls()->disconnectButton()->isEnabled());
    EXPECT_EQ(mPanel->pageStack()->currentIndex(), LocationPanel::kBrowserPage);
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
    EXPECT_EQ(remote->mPermissions, browser_test::browserUser().permissions);
    EXPECT_TRUE(mPanel->expectedAddress().startsWith(QStringLiteral("127.0.0.1"))) << mPanel->expectedAddress().toStdString();
    EXPECT_EQ(mPanel->lastServerInfo().serverUid, remote->mServerUid.toStdString());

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
    mPanel->pageStack()->setCurrentIndex(LocationPanel::kEmptyPage);
    mPanel->browser()->setServerCapabilities(false, false, false, false, false, false, 5);
    QSignalSpy changes(mPanel.get(), &LocationPanel::locationConnectionChanged);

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
    EXPECT_GT(LocationModel::sSingleton->findById(Location::sLocalId)->mApiVersion, 0);
}

TEST_F(LocationPanelTest, CapabilitiesFollowTheServersVersionAndAFailedAskChangesNothing)
{
    selector().setCurrentLocationId(remoteId());
    browser_test::BrowserServer::Options oldServer;
    oldServer.extraArguments = {"--api-version", "25"};
    browser_test::BrowserServer old(oldServer);
    ASSERT_TRUE(old.started()) << old.error();

    const zx::velmorant::SharedApi api = old.login();
    mPanel->checkServerSupport(api, remoteId());
    EXPECT_EQ(view().serverApiVersion(), 25);
    EXPECT_TRUE(view().shortcut(S::NewFolderShortcut)->isEnabled());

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
    emit mPanel->dropZone()->pathsDropped({item("/data/x/a")}, Qt::ShiftModifier);
    emit mPanel->breadCrumbs()->pathsDropped({item("/data/x/b")}, Qt::NoModifier);
    ASSERT_EQ(dropped.count(), 2);
    EXPECT_EQ(dropped.at(0).at(2).value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
    EXPECT_EQ(dropped.at(1).at(0).value<QList<FilesData>>().size(), 2);
    EXPECT_EQ(dropped.at(1).at(1).toString(), QStringLiteral("/data/x"));

    mPanel->setFiles({item("/data/y/c")});
    emit view().pathsDropped({item("/data/y/d")}, Qt::NoModifier);
    EXPECT_EQ(dropped.last().at(0).value<QList<FilesData>>().size(), 2);
    mPanel->clearFiles();
    emit view().pathsDropped({item("/data/y/d")}, Qt::NoModifier);
    EXPECT_EQ(dropped.last().at(0).value<QList<FilesData>>().size(), 1);
}

TEST_F(LocationPanelTest, SettingsRoundTrip)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    QSettings settings(file.fileName(), QSettings::IniFormat);

    selector().setCurrentLocationId(remoteId());
    view().header()->resizeSection(0, 234);
    view().header()->setSortIndicator(2, Qt::DescendingOrder);
    mPanel->saveState(settings, QStringLiteral("left"));
    EXPECT_EQ(settings.value("left.sendReceivePanel/currentLocation").toString(), QStringLiteral("Remote"));
    EXPECT_EQ(settings.value("left.sendReceivePanel/sections/1/width").toInt(), 234);
    EXPECT_EQ(settings.value("left.sendReceivePanel/sections/size").toInt(), 1);
    EXPECT_EQ(settings.value("left.sendReceivePanel/sortIndicatorSection").toInt(), 2);
    EXPECT_EQ(settings.value("left.sendReceivePanel/sortIndicatorOrder").toInt(), 1);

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
    restored->restoreState(settings, QStringLiteral("right"));
    EXPECT_EQ(restored->locationSelector()->currentLocationId(), remoteId());
    EXPECT_TRUE(restored->browser()->pathColumnFitted()) << "no width: the Path column fills the room";
    restored->saveState(settings, QStringLiteral("fitted"));
    EXPECT_FALSE(settings.contains("fitted.sendReceivePanel/sections/1/width")) << "a fitted width is not kept";
    EXPECT_EQ(restored->browser()->header()->sortIndicatorSection(), 0);
    EXPECT_EQ(restored->browser()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

} // namespace
