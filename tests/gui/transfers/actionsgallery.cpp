// The transfer actions on a real transfer: two stand-in instances on loopback, a large file sent
// at a capped rate, the transfers page, the summary and the tray popup over the monitor. Saves the
// page's outgoing menu, the summary and the tray popup with its menu in the dark and the light
// theme, then suspends, resumes and deletes the transfer through the page's menu entries and
// checks that the sending instance received each command and that the list followed:
// actionsgallery <output folder> (VELMORANT_BIN_DIR names the folder of the built server).
// Plain Xvfb has no system tray: the popup is shown and its menu filled through the same calls
// the tray icon and the popup's context menu make.
#include "server/transfertestpair.h"
#include "support/waitfor.h"

#include "apisocket/ApiSecurityContext.h"
#include "core/common/asyncapirequest.h"
#include "core/common/seam.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/transferlistroles.h"
#include "core/monitor/transfersmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/userquestions.h"
#include "ui/transfers/transferssummarywidget.h"
#include "ui/transfers/transferstraywidget.h"
#include "ui/transfers/transferstreeview.h"
#include "ui/transfers/actions/transferpageactions.h"
#include "ui/transfers/transferswidget.h"
#include "ui/transfers/transfertraytreeview.h"
#include "widgets/src/application.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

using transfer_test::PairOptions;
using transfer_test::TransferPair;
using transfer_test::TransferRequest;
using zx::velmorant::FileSrcData;
using zx::velmorant::RemotePath;

// The condition never holds, so waitFor can end only at its timeout. That makes this a fixed
// pause, put between a change to a window and the picture of it.
void runFor(int ms)
{
    waitFor([] { return false; }, ms);
}

// Every question answered Yes, as the user would to go on.
class AnswerYes : public UserQuestions {
public:
    int ask(MessageDialog& question) override { return 1; }
    QString chooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

Location locationOf(test_support::StandInServer& server, const QString& name)
{
    Location location;
    location.mName = name;
    location.mAddress = QString::fromStdString(server.address());
    location.mApiControlPort = server.port();
    location.mLogin = LoginCredentials(false, test_support::adminUser().name, "",
                                       PrivateString::encryptString(test_support::adminUser().password));
    location.mVerifyHostIdentity = server.address() != "127.0.0.1";
    if (location.mVerifyHostIdentity)
        location.mHostIdentity = QString::fromStdString(server.certificatePem());
    return location;
}

// Size and cap together keep the transfer running through the whole session: 8000 Kbps is
// 1,000,000 bytes a second, so 400,000,000 bytes take about 400 s. The waits in run, shoot and
// actOn add up to about 251 s even if each runs to its limit. A much smaller size or higher cap
// could let the transfer finish before Delete is tried.
TransferRequest cappedFile(const char* name)
{
    TransferRequest request;
    FileSrcData source;
    source.src = RemotePath("/data/veltest.tmp");
    source.flags = FileSrcData::File;
    source.size = 400ull * 1000 * 1000;
    (*request.mappings)[RemotePath(std::string("/data/") + name)] = source;
    request.flags = 2;
    request.destinationRateKbps = 8000;
    return request;
}

// Finds an entry by its exact text among the menu's own actions. Submenus are not searched, and a
// mnemonic mark in the text would prevent the match. Returns null when nothing matches, so the
// caller has to check.
QAction* entry(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Takes the pictures and drives the actions for one transfer. It keeps references to the
// application and the server pair, so both must outlive it.
class Gallery {
public:
    Gallery(zx::Application& app, const QString& folder, TransferPair& pair)
        : mApp(app)
        , mFolder(folder)
        , mPair(pair)
    {
    }

    // Waits until the page lists a transfer, takes the pictures in both themes and only then acts
    // on the transfer, because the last action deletes it. Returns false if no row appeared or if
    // any picture or action failed.
    bool run(const std::string& id, const Location& sender)
    {
        TransfersModel model;
        RecvTransfersModel recvModel;
        TransfersWidget page;
        page.setModels(&model, &recvModel);
        page.readSettings({sender.mId});
        page.findChild<QComboBox*>("direction")->setCurrentIndex(0);
        page.resize(1400, 520);
        page.show();
        TransfersSummaryWidget summary;
        summary.resize(996, 48);
        summary.show();
        connect(summary);
        TransfersTrayWidget tray;
        tray.setModel(&model);
        tray.setTransfersPage(&page);

        if (!waitFor([&] { return model.rowCount() > 0; }, 30000)) {
            std::fprintf(stderr, "the page never listed the transfer\n");
            return false;
        }
        page.selectTransfer(QString::fromStdString(id));
        runFor(4000);
        bool ok = true;
        // shoot stands left of the &&, so a failed dark picture does not stop the light ones. The
        // return below calls actOn first for the same reason.
        for (AppTheme::Variant variant : {AppTheme::Dark, AppTheme::Light})
            ok = shoot(variant, page, summary, tray) && ok;
        return actOn(id, page) && ok;
    }

private:
    // The monitor must exist by now; main creates it before run. With the summary as the receiver,
    // Qt drops the connection when the summary is destroyed at the end of run, while the monitor
    // lives on.
    static void connect(TransfersSummaryWidget& summary)
    {
        QObject::connect(TransfersMonitor::sSingleton.get(), &TransfersMonitor::transfersUpdate, &summary,
                         &TransfersSummaryWidget::refresh);
    }

    // Renders the widget itself, not the screen, into a file named by content and theme, such as
    // summary-dark.png. A failed write is printed and returned, so the remaining pictures are
    // still tried.
    bool save(QWidget& widget, const QString& name, const QString& theme)
    {
        const QString path = mFolder + "/" + name + "-" + theme + ".png";
        const bool ok = widget.grab().save(path);
        std::printf("  %s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
        return ok;
    }

    bool shoot(AppTheme::Variant variant, TransfersWidget& page, TransfersSummaryWidget& summary,
               TransfersTrayWidget& tray)
    {
        mApp.applyTheme(variant);
        for (QWidget* window : {static_cast<QWidget*>(&page), static_cast<QWidget*>(&summary),
                                static_cast<QWidget*>(&tray)})
            mApp.applyWindowTheme(window);
        runFor(1500);
        const QString theme = variant == AppTheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        bool ok = save(page, "transfers-page", theme);
        ok = save(summary, "summary", theme) && ok;

        QMenu menu(&page);
        page.actions()->fillOutgoingMenu(menu);
        // popup returns at once, where exec would block until the menu closes, so the code can go
        // on to grab the open menu.
        menu.popup(page.mapToGlobal(QPoint(300, 140)));
        runFor(300);
        ok = save(menu, "outgoing-menu", theme) && ok;
        menu.close();

        // What the tray icon does on a click, then the popup's own context menu.
        tray.adjustHeight();
        tray.move(page.geometry().topRight() + QPoint(20, 0));
        tray.show();
        tray.view()->selectAll();
        runFor(800);
        ok = save(tray, "tray-popup", theme) && ok;
        QMenu trayMenu(&tray);
        tray.fillContextMenu(trayMenu);
        trayMenu.popup(tray.mapToGlobal(QPoint(120, 120)));
        runFor(300);
        ok = save(trayMenu, "tray-menu", theme) && ok;
        trayMenu.close();
        tray.fadeOut();
        runFor(500);
        return ok;
    }

    // Each step through the outgoing menu's entry, then the stand-in's log and the list.
    bool actOn(const std::string& id, TransfersWidget& page)
    {
        TransfersMonitor& monitor = *TransfersMonitor::sSingleton;
        struct Step {
            const char* entry;
            const char* command;
            std::function<bool()> done;
        };
        // The order matters, as each step starts from the state the one before it left: the
        // sending transfer is suspended, the suspended one resumed, and Delete comes last because
        // it takes the transfer away.
        const Step steps[] = {
            {"Suspend", "send.suspendTransferAsync", [&] { return monitor.transferStatus(id) == monitor::Suspended; }},
            {"Resume", "send.resumeTransferAsync", [&] { return monitor.transferStatus(id) == monitor::Sending; }},
            {"Delete", "send.deleteTransfer", [&] { return !monitor.hasTransfer(id); }},
        };
        bool ok = true;
        for (const Step& step : steps) {
            page.selectTransfer(QString::fromStdString(id));
            QMenu menu(&page);
            page.actions()->fillOutgoingMenu(menu);
            QAction* action = entry(menu, step.entry);
            // Triggering a disabled action does nothing, so a missing or disabled entry ends the
            // run here instead of after two waits of 30 s.
            if (!action || !action->isEnabled()) {
                std::fprintf(stderr, "%s is not offered\n", step.entry);
                return false;
            }
            action->trigger();
            const bool followed = waitFor(step.done, 30000);
            // The log is checked even if the list did not follow, so the printed line tells a
            // command that never arrived from a list that was not updated.
            const bool logged = waitFor([&] { return mPair.sender().logText().find(step.command) != std::string::npos; }, 30000);
            std::printf("  %-8s list followed: %s, stand-in log has %s: %s\n", step.entry, followed ? "yes" : "NO",
                        step.command, logged ? "yes" : "NO");
            ok = ok && followed && logged;
        }
        // The monitor's list is only the client's view, so the sending server is asked directly
        // too. The check passes once the lookup of the id fails.
        const bool deletedThere = waitFor(
            [&] {
                zx::velmorant::APIResponse response;
                return !mPair.senderApi().sendGetTransfer(id, nullptr, &response);
            },
            30000);
        std::printf("  the sending server %s the transfer\n", deletedThere ? "no longer has" : "STILL HAS");
        return ok && deletedThere;
    }

    zx::Application& mApp;
    QString mFolder;
    TransferPair& mPair;
};

} // namespace

// Exit codes: 2 for a missing argument, 1 for a failed start or step, 0 when each picture was
// saved and each command was followed.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: actionsgallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QStandardPaths::setTestModeEnabled(true);
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    QTemporaryDir settings;
    // setPath affects only QSettings objects created after it, so it has to come before the
    // widgets that read settings. The temporary folder is removed when main returns.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ApiSecurityContext::initialize();
    QDir().mkpath(folder);
    AnswerYes answers;
    // The seam gets a pointer to a local object, so it is cleared again before main returns.
    Seam<UserQuestions>::install(&answers);

    bool ok = false;
    {
        PairOptions options;
        options.senderLogLevel = 4;
        TransferPair pair(options);
        if (!pair.ready()) {
            std::fprintf(stderr, "the stand-in instances did not start\n");
            return 1;
        }
        LocationModel locations;
        const Location sender = locationOf(pair.sender(), "Studio A");
        const Location receiver = locationOf(pair.receiver(), "Lab B");
        locations.appendLocation(sender);
        locations.appendLocation(receiver);
        TransfersMonitor::sSingleton = TransfersMonitor::make();
        TransfersMonitor::sSingleton->monitorLocation(sender.mId);
        std::string error;
        // Two transfers run, so the list can show more than one row; the menu actions go to the
        // second one only.
        const std::string other = pair.start(cappedFile("dailies_reel4.mov"), &error);
        const std::string id = pair.start(cappedFile("grade_v12.mov"), &error);
        if (id.empty() || other.empty()) {
            std::fprintf(stderr, "start failed: %s\n", error.c_str());
        } else {
            Gallery gallery(app, folder, pair);
            ok = gallery.run(id, sender);
        }
        // The monitor goes first, then the pending requests are waited for. Both happen while the
        // pair still exists, because the end of the block destroys the servers.
        TransfersMonitor::sSingleton.reset();
        AsyncAPIRequest::stopAllAndWait();
    }
    Seam<UserQuestions>::install(nullptr);
    std::printf("%s\n", ok ? "all steps passed" : "SOME STEPS FAILED");
    return ok ? 0 : 1;
}
