// Shows the discovery dialog over stand-in servers on 127.0.0.1 (seeded; nothing is broadcast) in
// the dark and the light theme, and the details of one server, and saves a PNG of each. Run it
// from the build folder under a display server, e.g.
//   VELMORANT_BIN_DIR=bin xvfb-run -a -s "-screen 0 1280x900x24" tests/discoverygallery <output folder>
#include "core/locations/location.h"
#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"
#include "support/standinserver.h"
#include "ui/locations/serverdiscoverydetailsdialog.h"
#include "ui/locations/serverdiscoverydialog.h"
#include "ui/locations/serverdiscoveryitem.h"
#include "ui_serverdiscoverydialog.h"
#include "ui_serverdiscoveryitem.h"
#include "widgets/src/application.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using test_support::StandInOptions;
using test_support::StandInServer;

// Alternates event handling with 20 ms pauses, about 200 ms by default, so that layout, painting
// and the window system can catch up before a grab.
void settle(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

// Grabs the area from the screen instead of rendering the widget, so the window frame is included.
// The window must be visible and uncovered. Returns false if the grab is empty or the file cannot
// be written.
bool saveScreenshot(QWidget* window, const QString& path)
{
    const QRect area = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return !shot.isNull() && shot.save(path);
}

// Returns null after printing the reason when the server does not start, so callers must check
// before using it.
std::unique_ptr<StandInServer> startStandIn(const std::string& stateDir = {})
{
    StandInOptions options;
    options.stateDir = stateDir;
    auto server = std::make_unique<StandInServer>(options);
    std::string error;
    if (!server->start(&error)) {
        std::fprintf(stderr, "stand-in did not start: %s\n", error.c_str());
        return nullptr;
    }
    return server;
}

// Polls until the dialog switches to its list page, then settles once more so the rows are
// painted. Gives up after 30 seconds.
bool waitForList(ServerDiscoveryDialog& dialog)
{
    QElapsedTimer clock;
    clock.start();
    while (dialog.ui->stackedWidget->currentWidget() != dialog.ui->serversPage) {
        if (clock.elapsed() > 30000)
            return false;
        settle(1);
    }
    settle();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    QTemporaryDir store;
    // Keeps settings in a temporary folder that is removed on exit, so a run neither reads nor
    // changes the user's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    const QString outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(outputFolder);

    // Two servers, one of them reachable at two endpoints, and one already a Location.
    std::vector<std::unique_ptr<StandInServer>> servers;
    servers.push_back(startStandIn());
    servers.push_back(startStandIn());
    if (!servers[0] || !servers[1])
        return 1;
    // Sharing the second server's state folder makes this one appear as the same server on another
    // port, which gives the entry with two endpoints.
    servers.push_back(startStandIn(servers[1]->stateDir()));
    if (!servers[2])
        return 1;
    ServerDiscoveryRequest::Targets targets;
    for (const auto& server : servers)
        targets.seeds.push_back({0x7F000001, server->port()});
    // Must come before the dialogs are made, so that their discovery uses these seeds.
    ServerDiscoveryRequest::setDefaultTargets(targets);

    LocationModel model;
    Location archive;
    archive.mName = QStringLiteral("Studio archive");
    archive.mAddress = QStringLiteral("localhost");
    // Points at the first server, which makes it the one already known as a Location.
    archive.mApiControlPort = servers[0]->port();
    archive.mLogin = LoginCredentials(false, "alice", "", PrivateString::encryptString("pw"));
    model.appendLocation(archive);

    QWidget parent;
    parent.setWindowTitle(QStringLiteral("Velmorant"));
    auto* layout = new QVBoxLayout(&parent);
    layout->addWidget(new QLabel(QStringLiteral("Main window"), &parent), 0, Qt::AlignCenter);
    parent.setGeometry(40, 20, 1200, 860);
    parent.show();

    // Counts pictures that could not be saved, so one failure does not stop the rest. A missing
    // server or list ends the run at once.
    int failures = 0;
    for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
        // Applied before the dialog is built, and each theme gets a new dialog.
        app.applyTheme(variant);
        const QString variantName = variant == AppTheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        ServerDiscoveryDialog dialog(&parent);
        dialog.show();
        if (!waitForList(dialog)) {
            std::fprintf(stderr, "no servers listed\n");
            return 1;
        }
        const QString listPath = QStringLiteral("%1/discovery-%2.png").arg(outputFolder, variantName);
        if (!saveScreenshot(&dialog, listPath))
            ++failures;

        // The details of the server with two endpoints, opened by its "More info..." link.
        ServerDiscoveryItem* twoEndpoints = nullptr;
        for (int row = 0; row < dialog.ui->listWidget->count(); ++row) {
            auto* item = qobject_cast<ServerDiscoveryItem*>(
                dialog.ui->listWidget->itemWidget(dialog.ui->listWidget->item(row)));
            // Just an entry with a choice of endpoints has this menu, which is how the
            // shared-state server is recognised.
            if (item && item->addMenu())
                twoEndpoints = item;
        }
        if (!twoEndpoints)
            return 1;
        const QString detailsPath = QStringLiteral("%1/discovery-details-%2.png").arg(outputFolder, variantName);
        // Armed before the link is activated, because the details are open while that emit is
        // still running. After the grab, reject() closes them and lets the emit return. The lambda
        // captures locals by reference, so it has to fire within this pass of the loop.
        QTimer::singleShot(300, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* details = qobject_cast<ServerDiscoveryDetailsDialog*>(widget);
                if (details && details->isVisible()) {
                    settle();
                    if (!saveScreenshot(details, detailsPath))
                        ++failures;
                    details->reject();
                }
            }
        });
        emit twoEndpoints->ui->infoLabel->linkActivated(QStringLiteral("info"));
        dialog.hide();
    }
    return failures == 0 ? 0 : 1;
}
