// Both Location panels of the running client: the Local Location on the left, a remote stand-in
// on the right; browsing, a new folder and its rename on the remote, and the panel finding the
// remote again by itself after the remote was stopped and started anew.
#include "core/browser/tree/filebrowsermodel.h"
#include "core/browser/tree/filebrowserproxymodel.h"
#include "inprocessclient.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "ui/sendreceive/sendreceivewidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <boost/filesystem.hpp>

namespace {

namespace fs = boost::filesystem;

const test_support::StandInUser& remoteUser()
{
    // mkdir, list, rename, delete
    static const test_support::StandInUser sUser{"panel", "panel-Pa55word", false, false, false, 0x1b};
    return sUser;
}

QModelIndex rowNamed(FileBrowserTreeView& view, const QString& name)
{
    QAbstractItemModel* model = view.model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == name)
            return model->index(row, 0);
    return {};
}

bool connected(LocationPanel& panel)
{
    return panel.connectionState() == connection_state::Connected;
}

// Types the name into the next modal dialog (the new-folder question) and accepts it.
void answerNextDialogWith(const QString& text)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, text] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        if (auto* edit = dialog->findChild<QLineEdit*>())
            edit->setText(text);
        dialog->accept();
    });
    timer->start(10);
}

TEST(PanelsEndToEnd, BrowseChangeTheRemoteAndReconnectAfterItsRestart)
{
    QTemporaryDir remoteFolder;
    const std::string remoteRoot = remoteFolder.path().toStdString();
    fs::create_directories(remoteRoot + "/data/in");
    test_support::StandInServer remote(e2e::remoteOptions(remoteRoot, remoteUser()));
    std::string error;
    ASSERT_TRUE(remote.start(&error)) << error;

    e2e::InProcessClient client;
    ASSERT_TRUE(client.ready()) << client.error();
    SendReceiveWidget& page = client.page();
    LocationPanel& left = *page.leftPanel();
    LocationPanel& right = *page.rightPanel();

    // Left: the Local Location, connected from the start; it browses a local folder.
    // A folder never listed before: the home folder itself was listed at start and is cached.
    const std::string localFolder = client.root().toStdString() + "/home/browse";
    fs::create_directories(localFolder + "/local-only");
    left.locationSelector()->setCurrentLocationId(Location::sLocalId);
    ASSERT_TRUE(waitFor([&] { return connected(left); }));
    left.browser()->navigateTo(zx::velmorant::RemotePath(localFolder));
    EXPECT_TRUE(waitFor([&] { return rowNamed(*left.browser(), "local-only").isValid(); }));

    // Right: the remote, picked by the user and connected with the button.
    const Location::ID remoteId = client.addRemote(QStringLiteral("Remote"), remote, remoteUser());
    right.pageStack()->setCurrentIndex(LocationPanel::kBrowserPage);
    right.locationSelector()->setCurrentLocationId(remoteId);
    right.connectButton()->click();
    ASSERT_TRUE(waitFor([&] { return connected(right); }));
    FileBrowserTreeView& view = *right.browser();
    ASSERT_TRUE(waitFor([&] { return rowNamed(view, "in").isValid(); }));

    // A new folder, then its rename, through the browser's own dialogs and editor.
    answerNextDialogWith(QStringLiteral("made"));
    view.newFolderHere();
    ASSERT_TRUE(waitFor([&] { return rowNamed(view, "made").isValid(); }));
    EXPECT_TRUE(fs::is_directory(remoteRoot + "/data/made"));

    view.setCurrentIndex(rowNamed(view, "made"));
    view.renameCurrent();
    QLineEdit* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return fs::is_directory(remoteRoot + "/data/renamed"); }));
    EXPECT_FALSE(fs::exists(remoteRoot + "/data/made"));
    EXPECT_TRUE(waitFor([&] { return rowNamed(view, "renamed").isValid(); }));

    // The remote goes away and comes back on its port with its state: the panel notices and
    // connects again by itself.
    const uint16_t port = remote.port();
    remote.stop();
    ASSERT_TRUE(waitFor([&] { return !connected(right); }, 60000));
    test_support::StandInOptions again = e2e::remoteOptions(remoteRoot, remoteUser());
    again.stateDir = remote.stateDir();
    again.apiPort = port;
    test_support::StandInServer restarted(again);
    ASSERT_TRUE(restarted.start(&error)) << error;
    ASSERT_TRUE(waitFor([&] { return connected(right); }, 90000));
    EXPECT_TRUE(waitFor([&] { return rowNamed(view, "renamed").isValid(); }));
    // The Local side never lost its connection.
    EXPECT_TRUE(connected(left));
}

} // namespace
