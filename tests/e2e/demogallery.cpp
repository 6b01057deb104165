// The client as `scripts/run --demo` shows it to a new user, in the dark and the light theme:
// two stand-ins (127.0.0.3 plain, 127.0.0.2 TLS) with sample folders and the demo user's rights,
// the welcome page, the send and receive page on its first start and while browsing at 1280 x 800
// and at the default 804 x 600, the browser's menu, warnings and errors in the status line, the
// Locations page and the tray popup:
//   demogallery <output folder>
// Run it under a display (xvfb-run -s "-screen 0 1280x800x24") from the build folder with
// VELMORANT_BIN_DIR=bin.
#include "app/application.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "core/common/statushub.h"
#include "inprocessclient.h"
#include "textcontrast.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/mainwindow/trayicon.h"
#include "ui/transfers/transferstraywidget.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/common/statuswidget.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace fs = boost::filesystem;

namespace {

// The rights `scripts/run --demo` gives its user, from the file it reads them from.
uint64_t demoPermissions()
{
    // The environment variable overrides the source folder that was compiled in.
    QFile file(qEnvironmentVariable("VELMORANT_SOURCE_DIR", QStringLiteral(VELMORANT_SOURCE_DIR))
               + QStringLiteral("/gui/demo/demo-user-permissions"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The first line that is neither blank nor a # comment holds the rights as a hexadecimal
    // number. If the file can't be opened or has no such line, the result is 0, a user without
    // rights.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            return line.trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

const test_support::StandInUser& demoUser()
{
    static const test_support::StandInUser sUser{"demo", "demo-Pa55word", false, false, true, demoPermissions()};
    return sUser;
}

void makeSampleFolders(const std::string& root, const std::string& server)
{
    // create_directories also makes the "data" parent, and it must run before the streams below,
    // which can't create folders themselves.
    for (const char* folder : {"Documents", "Pictures", "Empty folder"})
        fs::create_directories(root + "/data/" + folder);
    // Documents gets three files in all; main waits for at least three rows before it takes the
    // browsing pictures.
    std::ofstream(root + "/data/Documents/readme.txt") << "Sample text on the " << server << " server.\n";
    std::ofstream(root + "/data/Documents/two-megabytes.bin") << std::string(2097152, 'x');
    std::ofstream(root + "/data/Documents/a rather long file name of a quarterly report, final version.pdf")
        << std::string(524288, 'x');
    std::ofstream(root + "/data/Pictures/picture.raw") << std::string(65536, 'x');
}

// The lowest text contrast of each variant's pictures, and the texts below 4.5:1.
double sLowest[2] = {21.0, 21.0};
// Counts over both variants, and a text is counted again in each picture that shows it. Any count
// above zero makes the program exit with 1.
int sFaint = 0;

// Slot 0 of sLowest is light and slot 1 dark, in the order main prints them. Both start at 21, the
// highest contrast ratio there can be (black on white), so the first text measured can only lower
// it.
void measure(QWidget* widget, const QImage& picture, const QString& path)
{
    const int variant = AppTheme::currentVariant == AppTheme::Light ? 0 : 1;
    for (const e2e::TextContrast& text : e2e::measureTextContrast(widget, picture)) {
        sLowest[variant] = std::min(sLowest[variant], text.ratio);
        if (text.ratio < 4.5) {
            ++sFaint;
            std::printf("faint text in %s: %s \"%s\" %.2f:1\n", qPrintable(path), qPrintable(text.where),
                        qPrintable(text.text.left(60)), text.ratio);
        }
    }
}

bool save(QWidget* widget, const QString& path)
{
    // qWait keeps the event loop running, so pending layout, repainting and short animations can
    // finish before the widget is drawn into the picture.
    QTest::qWait(350);
    const QImage picture = widget->grab().toImage();
    const bool saved = picture.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    // The contrast is measured on the picture in memory, so it counts even when the file could not
    // be written; the return value speaks for the file alone.
    measure(widget, picture, path);
    return saved;
}

// Takes the pictures of one running client. It keeps only a reference, so the client must outlive
// it. shootAll sets mName to the theme's name before each round, and the private steps append it
// to their file names, so a dark round can't overwrite a light one.
class Gallery {
public:
    Gallery(e2e::InProcessClient& client, QString folder) : mClient(client), mFolder(std::move(folder)) {}

    bool shootAll()
    {
        bool ok = true;
        for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
            mClient.app().applyTheme(variant);
            mName = variant == AppTheme::Light ? QStringLiteral("light") : QStringLiteral("dark");
            // The call stands before "&& ok" so that it runs even after an earlier failure: one
            // picture that can't be written doesn't stop the rest. The same order is used
            // throughout the class.
            ok = shootVariant() && ok;
        }
        return ok;
    }

    // The first look, before anything was clicked.
    bool shootFirstStart(const QString& name)
    {
        // The theme's name comes in as a parameter because this runs before shootAll has set
        // mName; the caller applies the matching theme first.
        MainWindow& window = mClient.window();
        window.navBar()->showWelcomePanel();
        bool ok = save(&window, path(QStringLiteral("welcome-first-start-") + name));
        window.navBar()->showSendReceivePanel();
        return save(&window, path(QStringLiteral("sendreceive-first-start-") + name)) && ok;
    }

private:
    QString path(const QString& name) const { return mFolder + "/" + name + ".png"; }

    bool shootVariant()
    {
        MainWindow& window = mClient.window();
        NavBarWidget* bar = window.navBar();
        bool ok = true;
        bar->showWelcomePanel();
        ok = save(&window, path("welcome-" + mName)) && ok;

        bar->showSendReceivePanel();
        // Only the width goes into the name, as in sendreceive-804-dark.png, so two sizes of equal
        // width would overwrite each other.
        for (const QSize size : {QSize(1280, 800), QSize(804, 600)}) {
            window.resize(size);
            ok = save(&window, path(QStringLiteral("sendreceive-%1-%2").arg(size.width()).arg(mName))) && ok;
        }
        // The remaining pictures are taken at the large size, and the tray popup is placed by the
        // window's geometry.
        window.resize(1280, 800);

        // The right panel's empty page, as a user without a Location of their own meets it.
        LocationPanel* right = mClient.page().rightPanel();
        // The Location is remembered and selected again after the picture, because shootMenu next
        // works with the browser of this same panel.
        const Location::ID shown = right->locationSelector()->currentLocationId();
        right->showEmptyPage();
        ok = save(right->contentWidget(), path("empty-panel-" + mName)) && ok;
        right->locationSelector()->setCurrentLocationId(shown);

        ok = shootMenu(right) && ok;
        ok = shootStatusLine() && ok;

        bar->showLocationsPanel();
        ok = save(&window, path("locations-" + mName)) && ok;
        bar->showSendReceivePanel();

        TransfersTrayWidget* tray = window.trayIcon()->popup();
        // Subtracting (340, -60) puts the popup 340 pixels left of the window's top right corner
        // and 60 below it.
        tray->move(window.geometry().topRight() - QPoint(340, -60));
        tray->show();
        ok = save(tray, path("tray-popup-" + mName)) && ok;
        tray->fadeOut();
        return ok;
    }

    // The browser's menu with nothing selected: Rename and Delete greyed out, with the reason.
    bool shootMenu(LocationPanel* panel)
    {
        FileBrowserTreeView* view = panel->browser();
        view->clearSelection();
        QMenu menu;
        view->fillContextMenu(menu);
        // popup returns at once, where exec would block until the menu closes, so the open menu
        // can be grabbed from here.
        menu.popup(view->viewport()->mapToGlobal(QPoint(80, 60)));
        bool ok = save(&menu, path("browser-menu-" + mName));
        QAction* rename = nullptr;
        for (QAction* action : menu.actions()) {
            if (!action->isEnabled() && !action->text().isEmpty())
                std::printf("  greyed out: %s -- %s\n", qPrintable(action->text()), qPrintable(action->toolTip()));
            if (action->text() == QStringLiteral("Rename"))
                rename = action;
        }
        // The tool tip of the greyed-out Rename, as hovering shows it: a grab of the screen.
        if (rename) {
            // A tool tip is a window of its own, which grabbing the menu widget would leave out.
            // It is asked for near the right end of the entry, 40 pixels in from the edge.
            const QRect entry = menu.actionGeometry(rename);
            QToolTip::showText(menu.mapToGlobal(QPoint(entry.right() - 40, entry.center().y())), rename->toolTip(),
                               &menu);
            QTest::qWait(400);
            // The menu's rectangle grows by 60 pixels to the left, 300 to the right and 40
            // downwards to take in the tool tip. The & then cuts it to the screen, so no pixels
            // outside it are requested.
            const QRect area = menu.geometry().adjusted(-60, 0, 300, 40) & menu.screen()->geometry();
            const QString file = path("browser-menu-tooltip-" + mName);
            const bool grabbed =
                menu.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(file);
            std::printf("%s %s\n", grabbed ? "wrote" : "could not write", qPrintable(file));
            ok = grabbed && ok;
            QToolTip::hideText();
        }
        menu.hide();
        return ok;
    }

    // Sends a warning and then an error through the hub's signals, not to the widget itself. The
    // line is cleared first so that nothing older shows, and again at the end so that the demo
    // error stays out of later window pictures.
    bool shootStatusLine()
    {
        StatusWidget* line = mClient.window().statusWidget();
        StatusHub* hub = StatusHub::instance();
        line->clearMessage();
        emit hub->statusWarning(StatusMessage(QStringLiteral("Demo TLS: the server answers slowly"),
                                              QStringLiteral("Click to edit Location"),
                                              QStringLiteral("editLocation:{00000000-0000-0000-0000-000000000001}")));
        bool ok = save(line, path("status-warning-" + mName));
        emit hub->statusError(StatusMessage(QStringLiteral("Archive: Failed to establish network connection."),
                                            QStringLiteral("Click to edit Location"),
                                            QStringLiteral("editLocation:{00000000-0000-0000-0000-000000000001}")));
        ok = save(line, path("status-error-" + mName)) && ok;
        line->clearMessage();
        return ok;
    }

    e2e::InProcessClient& mClient;
    QString mFolder;
    QString mName;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: demogallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir plainFolder;
    // The temporary folders are declared before the servers that use them. Locals are destroyed in
    // reverse order, so the servers are gone before their folders are deleted.
    QTemporaryDir tlsFolder;
    makeSampleFolders(plainFolder.path().toStdString(), "plain");
    makeSampleFolders(tlsFolder.path().toStdString(), "tls");
    test_support::StandInOptions plainOptions = e2e::remoteOptions(plainFolder.path().toStdString(), demoUser());
    plainOptions.address = "127.0.0.3";
    test_support::StandInServer plain(plainOptions);
    test_support::StandInServer tls(e2e::remoteOptions(tlsFolder.path().toStdString(), demoUser()));
    std::string error;
    // The second server is started only if the first one came up, so the error text belongs to the
    // one that failed.
    if (!plain.start(&error) || !tls.start(&error)) {
        std::fprintf(stderr, "stand-ins: %s\n", error.c_str());
        return 1;
    }

    e2e::InProcessClient client;
    if (!client.ready()) {
        std::fprintf(stderr, "client: %s\n", client.error().c_str());
        return 1;
    }
    QDir().mkpath(folder);
    Gallery gallery(client, folder);
    // Local connects by itself; the first look (only Local known) is taken once it did.
    LocationPanel& left = *client.page().leftPanel();
    waitFor([&] { return left.connectionState() == connection_state::Connected; });
    bool ok = gallery.shootFirstStart(QStringLiteral("dark"));
    client.app().applyTheme(AppTheme::Light);
    ok = gallery.shootFirstStart(QStringLiteral("light")) && ok;
    client.app().applyTheme(AppTheme::Dark);

    // Added only after the first-start pictures, which must show a client that knows no Location
    // but Local.
    client.addRemote(QStringLiteral("Demo TLS"), tls, demoUser());
    const Location::ID plainId = client.addRemote(QStringLiteral("Demo plain"), plain, demoUser());

    LocationPanel& right = *client.page().rightPanel();
    right.locationSelector()->setCurrentLocationId(plainId);
    right.connectButton()->click();
    if (!waitFor([&] { return right.connectionState() == connection_state::Connected; })) {
        std::fprintf(stderr, "Demo plain did not connect\n");
        return 1;
    }
    // Some listing has to be there before the browser moves on; the second wait is for the three
    // files that makeSampleFolders put into Documents.
    waitFor([&] { return right.browser()->model()->rowCount() >= 1; });
    right.browser()->navigateTo(zx::velmorant::RemotePath("/data/Documents"));
    waitFor([&] { return right.browser()->model()->rowCount() >= 3; });
    ok = gallery.shootAll() && ok;
    std::printf("lowest text contrast: light %.2f:1, dark %.2f:1; %d texts below 4.5:1\n", sLowest[0], sLowest[1],
                sFaint);
    // A faint text fails the run even though every picture was written, so 0 means complete
    // pictures and no text below the limit.
    return ok && sFaint == 0 ? 0 : 1;
}
