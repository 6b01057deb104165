// Shows the server configuration window (loading, settings with every section, a refused commit)
// and the wranglers editor against a stand-in server, in the dark and the light theme, and saves
// a screenshot of each. Run it under a display server from the build folder, e.g.
//   VELMORANT_BIN_DIR=build/bin xvfb-run -s "-screen 0 1280x1600x24" build/tests/configgallery <folder>
#include "core/locations/locationmodel.h"
#include "core/serverconfig/serverconfigrequest.h"
#include "core/values/privatestring.h"
#include "support/standinserver.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/serverconfig/editwranglersdialog.h"
#include "ui/serverconfig/serverconfigdialog.h"
#include "ui/serverconfig/transportroutessection.h"
#include "widgets/src/application.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeView>
#include <QUuid>

#include <cstdio>
#include <functional>

using zx::velmorant::SandboxMapping;

namespace {

// Lets queued events, timers and network replies be handled on this thread, with a pause after
// each round; the default ten rounds take at least 200 ms.
void settle(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

// Gives up after 1500 rounds of 20 ms, about 30 seconds or more. The condition is tested once more
// at the end, so one that comes true in the last round still counts. It is called many times and
// should only look at state.
bool waitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 1500 && !done(); ++i)
        settle(1);
    return done();
}

// Takes the picture from the screen, not from the widget, so the window frame is included and so
// is anything lying on top. The window therefore has to be shown and fit on the screen; the
// settling first gives it time to be placed and painted.
bool saveScreenshot(QWidget* window, const QString& path)
{
    settle();
    const QRect area = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const bool saved = !shot.isNull() && shot.save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "FAILED", path.toLocal8Bit().constData());
    return saved;
}

// Logs in as the administrator, as the sample data and the settings window need. shootRefusal
// replaces the login in a copy of its own.
Location serverLocation(const test_support::StandInServer& server)
{
    const test_support::StandInUser& admin = test_support::adminUser();
    Location location;
    location.mId = QUuid::createUuid();
    location.mName = QStringLiteral("Studio");
    location.mAddress = QString::fromStdString(server.address());
    location.mApiControlPort = server.port();
    location.mLogin = LoginCredentials(false, admin.name, "", PrivateString::encryptString(admin.password));
    return location;
}

// Routes, limits, mappings and wranglers for the windows to show.
bool fillServer(const Location& location, const std::string& root)
{
    auto* request = new ServerConfigRequest(location.address().toStdString(), location.mApiControlPort,
                                            location.credentials(), "");
    // Counts replies to the commit and to the added wranglers alike; the wait at the end compares
    // the sum.
    int answers = 0;
    QObject::connect(request, &ServerConfigRequest::serverStateCommitted, [&](bool, QString) { ++answers; });
    QObject::connect(request, &ServerConfigRequest::wranglerAdded, [&] { ++answers; });
    request->start();
    // Values are staged here and go out together with commitServerState. Each group is set along
    // with its own changed flag, except the sandbox mappings, which are entered under a user name.
    auto& changes = request->pendingChanges();
    changes.externalAddressChanged = true;
    changes.externalAddress = "files.studio.example";
    changes.routesChanged = true;
    changes.routes = {{"10.1.2.3", "tcp"}, {"10.20.0.0/16", "cubic"}, {"0.0.0.0/0", "udp"}};
    // This makes the first updateBandwidthLimits call of the run, which main counts on when it
    // numbers the calls to be refused.
    changes.bandwidthChanged = true;
    changes.incomingLimitActive = true;
    changes.incomingRateLimit = 500000.0f;
    changes.incomingMaxConnections = 16;
    changes.outgoingLimitActive = true;
    changes.outgoingRateLimit = 200000.0f;
    changes.borrowIncoming = true;
    changes.schedulerChanged = true;
    changes.maxConcurrentTransfers = 8;
    SandboxMapping mapping;
    mapping.userName = "ann";
    mapping.roots.emplace("home", SandboxMapping::Path(root));
    // The key and the user name inside the mapping are the same, and "ann" is one of the users
    // main gives the server.
    changes.sandboxChanges["ann"].mapping = mapping;
    request->commitServerState();
    for (auto [name, group] : {std::pair{"admin", false}, std::pair{"ann", false}, std::pair{"night shift", true}}) {
        ServerConfigRequest::Command command(ServerConfigRequest::AddWrangler);
        command.wranglerName = name;
        command.wranglerIsGroup = group;
        request->enqueue(std::move(command));
    }
    // One reply for the commit and three for the wranglers make four.
    const bool done = waitUntil([&] { return answers == 4; });
    request->stop();
    return done;
}

// Names the page on view, so that callers can wait for a page by its object name. The dialog must
// contain a child called "stackedWidget".
QString pageOf(QWidget* dialog)
{
    return dialog->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->currentWidget()->objectName();
}

bool shootConfig(zx::Application& app, AppTheme::Variant variant, const Location& source, QWidget* parent,
                 const QString& folder, const QString& theme)
{
    // The theme is set before the dialog is built, so the window is made in the right colours from
    // the start.
    app.applyTheme(variant);
    Location location = source;
    ServerConfigDialog dialog(location, parent);
    // Nearly as tall as the 1600-pixel screen suggested above, so that many sections fit into one
    // picture.
    dialog.resize(700, 1500);
    dialog.show();
    // Taken without waiting for a page, to catch the window while it still loads; the only delay
    // is the settling inside saveScreenshot.
    bool ok = saveScreenshot(&dialog, folder + QStringLiteral("/config-loading-%1.png").arg(theme));
    // The settings page can be up before the routes can be used, so both are awaited before the
    // next picture.
    if (!waitUntil([&] { return pageOf(&dialog) == QLatin1String("settingsPage")
                                && dialog.routesSection()->routesAvailable(); }))
        return false;
    dialog.findChild<QTreeView*>(QStringLiteral("sandboxView"))->expandAll();
    // The call stands before "&& ok", so a picture is still taken after an earlier one failed, and
    // the failure is kept in the result.
    ok = saveScreenshot(&dialog, folder + QStringLiteral("/config-settings-%1.png").arg(theme)) && ok;
    // The lower sections: sandbox mappings, wranglers, watch folders.
    auto* frame = dialog.findChild<ScrollablePropertyWidget*>();
    frame->ensureScrollWidgetVisible(dialog.findChild<QWidget*>(QStringLiteral("watchFolderResetButton")));
    ok = saveScreenshot(&dialog, folder + QStringLiteral("/config-settings-lower-%1.png").arg(theme)) && ok;

    // The server refuses the limits: the error with the way back.
    dialog.findChild<QCheckBox*>(QStringLiteral("inBWLimitCheckBox"))->setChecked(false);
    // fillServer switched the incoming limit on, so clearing the box is a real change and applying
    // it sends the limits, which main has set up to be refused.
    dialog.apply();
    // The link back appears with the error, so its showing up marks the refusal as arrived.
    if (!waitUntil([&] { return !dialog.findChild<QLabel*>(QStringLiteral("workingLink"))->isHidden(); }))
        return false;
    ok = saveScreenshot(&dialog, folder + QStringLiteral("/config-error-%1.png").arg(theme)) && ok;
    return ok;
}

// An ordinary user opens the window: the refusal, no spinner, Cancel alone.
bool shootRefusal(zx::Application& app, AppTheme::Variant variant, const Location& source, QWidget* parent,
                  const QString& folder, const QString& theme)
{
    app.applyTheme(variant);
    Location location = source;
    // The password has to match the one main gives "ann", or the window would show a failed login
    // instead of missing rights.
    location.mLogin = LoginCredentials(false, "ann", "", PrivateString::encryptString("ann-Pa55word"));
    ServerConfigDialog dialog(location, parent);
    dialog.resize(700, 600);
    dialog.show();
    // No settings page will come for this user, so the end of the spinner is the sign that the
    // answer is there.
    if (!waitUntil([&] { return dialog.findChild<QLabel*>(QStringLiteral("workingThrobber"))->isHidden(); }))
        return false;
    return saveScreenshot(&dialog, folder + QStringLiteral("/config-not-superuser-%1.png").arg(theme));
}

bool shootWranglers(zx::Application& app, AppTheme::Variant variant, const Location& location, QWidget* parent,
                    const QString& folder, const QString& theme)
{
    app.applyTheme(variant);
    // The guarded pointer turns null once the request is deleted, which is what the wait at the
    // end of this function looks for.
    QPointer<ServerConfigRequest> request = new ServerConfigRequest(
        location.address().toStdString(), location.mApiControlPort, location.credentials(), "");
    request->start();
    bool ok = false;
    {
        // The dialog works with the request, so this block destroys it before the request is
        // stopped.
        EditWranglersDialog dialog(parent, request);
        dialog.show();
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("wranglerView"));
        if (waitUntil([&] { return pageOf(&dialog) == QLatin1String("wranglerPage"); })) {
            view->expandAll();
            // Selects the first child of the first top-level row; the tree is expanded beforehand
            // so that this row can be seen.
            view->setCurrentIndex(view->model()->index(0, 0, view->model()->index(0, 0)));
            ok = saveScreenshot(&dialog, folder + QStringLiteral("/wranglers-%1.png").arg(theme));
        }
    }
    request->stop();
    // Deletion needs the event loop, so events are handled until the request is gone and nothing
    // of it runs on into the next window.
    waitUntil([&] { return request.isNull(); });
    return ok;
}

} // namespace

// Returns 2 for a missing argument, 1 when the server, the sample data or a picture failed, and 0
// when all went well.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: configgallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir settings;
    // Has to come before the application and the location model are made, so that what they read
    // or write stays in the temporary folder and the user's own settings are untouched. The path
    // is kept per format, hence the two calls.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    QDir().mkpath(folder);
    LocationModel locations;
    // Has the address of the first route in fillServer, so that one route leads to a known
    // location.
    Location peer;
    peer.mId = QUuid::createUuid();
    peer.mName = QStringLiteral("Render farm");
    peer.mAddress = QStringLiteral("10.1.2.3");
    locations.appendLocation(peer);

    // Declared before the server, so the folder is removed after the server is gone.
    QTemporaryDir root;
    test_support::StandInOptions options;
    options.users = {test_support::adminUser(), {"ann", "ann-Pa55word", false, false, true, 0}};
    // The sample data goes in with the first call; each theme's Save is refused.
    const std::string refusal = "=Bandwidth limits are managed by the <b>site policy</b>.";
    // The number after "@" is the call that fails: fillServer makes call 1, the dark window call 2
    // and the light window call 3. Another commit of the limits anywhere in the run would shift
    // these numbers.
    options.extraArguments = {"--root", "data=" + root.path().toStdString(), "--test-fail",
                              "updateBandwidthLimits@2" + refusal, "--test-fail", "updateBandwidthLimits@3" + refusal};
    test_support::StandInServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "the stand-in did not start: %s\n", error.c_str());
        return 1;
    }
    const Location location = serverLocation(server);
    if (!fillServer(location, root.path().toStdString())) {
        std::fprintf(stderr, "could not fill the stand-in\n");
        return 1;
    }
    QWidget parent;
    parent.resize(900, 700);
    bool ok = true;
    for (auto [variant, theme] : {std::pair{AppTheme::Dark, QStringLiteral("dark")},
                                  std::pair{AppTheme::Light, QStringLiteral("light")}}) {
        // Each step runs even if an earlier one failed, so one bad window does not cost the
        // remaining pictures.
        ok = shootConfig(app, variant, location, &parent, folder, theme) && ok;
        ok = shootWranglers(app, variant, location, &parent, folder, theme) && ok;
        ok = shootRefusal(app, variant, location, &parent, folder, theme) && ok;
    }
    return ok ? 0 : 1;
}
