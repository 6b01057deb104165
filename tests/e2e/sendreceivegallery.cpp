// The send and receive page of the running client with the Local Location on the left and a
// remote stand-in on the right, both connected and browsing, in the dark and the light theme;
// also the selector's action popup and the empty page of a panel:
//   sendreceivegallery <output folder>
// Run it under a display (xvfb-run) from the build folder with VELMORANT_BIN_DIR=bin.
#include "app/application.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "inprocessclient.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationcontrols.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/sendreceive/sendreceivewidget.h"

#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <boost/filesystem.hpp>

#include <cstdio>
#include <fstream>

namespace fs = boost::filesystem;

namespace {

const test_support::StandInUser& galleryUser()
{
    static const test_support::StandInUser sUser{"gallery", "gallery-Pa55word", false, false, false, 0x1b};
    return sUser;
}

// Folders come first because opening an output stream does not create missing directories. The
// root itself appears as a parent of the first folder, so at least one folder must be given when
// it does not exist yet.
void makeTree(const std::string& root, std::initializer_list<const char*> folders,
              std::initializer_list<const char*> files)
{
    for (const char* folder : folders)
        fs::create_directories(root + "/" + folder);
    for (const char* file : files)
        std::ofstream(root + "/" + file) << std::string(4096, 'x');
}

// Does not show the widget: the caller must have it on screen already. Pending events are handled
// first so that the grab has the latest state.
bool save(QWidget* widget, const QString& path)
{
    QCoreApplication::processEvents();
    const bool saved = widget->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// Takes three shots per theme and leaves the page as it found it, popup closed and browser page in
// front, because the next theme starts again with the whole window.
bool shoot(e2e::InProcessClient& client, AppTheme::Variant variant, const QString& folder)
{
    client.app().applyTheme(variant);
    const QString name = variant == AppTheme::Light ? QStringLiteral("light") : QStringLiteral("dark");
    SendReceiveWidget& page = client.page();
    QTest::qWait(300);
    bool ok = save(&client.window(), folder + "/sendreceive-" + name + ".png");

    LocationComboBox* selector = page.rightPanel()->locationSelector();
    // Clicks the selector itself near its left edge, at half its height: a height of 30 gives the
    // point (20, 15).
    QTest::mouseClick(selector, Qt::LeftButton, Qt::NoModifier, QPoint(20, selector->height() / 2));
    QTest::qWait(200);
    ok = save(selector->controls(), folder + "/selector-popup-" + name + ".png") && ok;
    selector->controls()->hide();

    QStackedWidget* stack = page.rightPanel()->pageStack();
    // Only the visible page is switched; the panel is not disconnected for this shot.
    stack->setCurrentIndex(LocationPanel::kEmptyPage);
    QTest::qWait(200);
    ok = save(page.rightPanel()->contentWidget(), folder + "/empty-panel-" + name + ".png") && ok;
    // Without this the next theme's window shot would show the empty page on the right.
    stack->setCurrentIndex(LocationPanel::kBrowserPage);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sendreceivegallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir remoteFolder;
    const std::string remoteRoot = remoteFolder.path().toStdString();
    // Gives five entries at the top level, three folders and two files; "projects/alpha" counts
    // once, as "projects". The wait for rows further down relies on this number.
    makeTree(remoteRoot + "/data", {"incoming", "projects/alpha", "archive"}, {"readme.txt", "report.pdf"});
    test_support::StandInServer remote(e2e::remoteOptions(remoteRoot, galleryUser()));
    std::string error;
    if (!remote.start(&error)) {
        std::fprintf(stderr, "remote: %s\n", error.c_str());
        return 1;
    }

    // Declared after the remote and its folder, so it is destroyed before them and the server
    // outlives its client.
    e2e::InProcessClient client;
    if (!client.ready()) {
        std::fprintf(stderr, "client: %s\n", client.error().c_str());
        return 1;
    }
    QDir().mkpath(folder);
    // Below the home folder, which was listed (and cached) at start.
    const std::string home = client.root().toStdString() + "/home/work";
    makeTree(home, {"Documents", "Pictures", "Videos"}, {"notes.txt", "budget.ods"});

    SendReceiveWidget& page = client.page();
    LocationPanel& left = *page.leftPanel();
    LocationPanel& right = *page.rightPanel();
    left.locationSelector()->setCurrentLocationId(Location::sLocalId);
    // The panel has to be connected before it is sent to a folder. A timeout is not treated as an
    // error here, unlike for the remote below.
    waitFor([&] { return left.connectionState() == connection_state::Connected; });
    left.browser()->navigateTo(zx::velmorant::RemotePath(home));

    const Location::ID remoteId = client.addRemote(QStringLiteral("Studio server"), remote, galleryUser());
    right.pageStack()->setCurrentIndex(LocationPanel::kBrowserPage);
    right.locationSelector()->setCurrentLocationId(remoteId);
    right.connectButton()->click();
    // Connecting goes on in the event loop after the click, so the state is polled; without a
    // connection there is nothing worth shooting.
    if (!waitFor([&] { return right.connectionState() == connection_state::Connected; })) {
        std::fprintf(stderr, "the remote did not connect\n");
        return 1;
    }
    // Being connected does not mean the listing has arrived, so this waits for the five entries
    // made above.
    waitFor([&] { return right.browser()->model()->rowCount() >= 5; });

    // The light theme is shot only if all the dark images were written.
    const bool ok = shoot(client, AppTheme::Dark, folder) && shoot(client, AppTheme::Light, folder);
    return ok ? 0 : 1;
}
