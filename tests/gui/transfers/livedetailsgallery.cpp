// Shows both transfer details panes on a real transfer: two stand-in instances on loopback, a
// 60 MB file sent at a capped rate, the panes watching through the monitor. Saves a PNG of each
// pane in the dark and the light theme: livedetailsgallery <output folder>
// (VELMORANT_BIN_DIR names the folder of the built server).
#include "server/transfertestpair.h"
#include "support/waitfor.h"

#include "apisocket/ApiSecurityContext.h"
#include "core/common/asyncapirequest.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "ui/transfers/recvtransferdetailswidget.h"
#include "ui/transfers/transferdetailswidget.h"
#include "widgets/src/application.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

using transfer_test::TransferPair;
using transfer_test::TransferRequest;
using zx::velmorant::FileSrcData;
using zx::velmorant::RemotePath;

// The predicate never holds, so the wait lasts the full ms and its result carries no information.
void runFor(int ms)
{
    waitFor([] { return false; }, ms);
}

// Builds a login to one instance from what that server reports about itself, so that both ends of
// the pair are described the same way.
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

TransferRequest cappedFile()
{
    TransferRequest request;
    FileSrcData source;
    source.src = RemotePath("/data/veltest.tmp");
    source.flags = FileSrcData::File;
    // 60,000,000 bytes are 480,000,000 bits, so at the 24000 kbit/s set below the transfer needs
    // about 20 s. The 12 s run in main and the 1.5 s before each picture add up to 15 s, which
    // should leave the file still moving in both themes.
    source.size = 60ull * 1000 * 1000;
    (*request.mappings)[RemotePath("/data/dailies_reel4.mov")] = source;
    request.flags = 2;
    request.destinationRateKbps = 24000;
    return request;
}

bool shoot(zx::Application& app, AppTheme::Variant variant, QWidget& outgoing, QWidget& incoming,
           const QString& folder)
{
    app.applyTheme(variant);
    app.applyWindowTheme(&outgoing);
    app.applyWindowTheme(&incoming);
    // The wait gives both panes time to redraw in the new theme before they are grabbed.
    runFor(1500);
    const QString theme = variant == AppTheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
    bool ok = outgoing.grab().save(folder + "/live-outgoing-" + theme + ".png");
    // The save stands before "&& ok", so the incoming picture is written even when the outgoing
    // one failed.
    return incoming.grab().save(folder + "/live-incoming-" + theme + ".png") && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: livedetailsgallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Sends the standard paths to Qt's test folders, so a run leaves the user's own data alone. It
    // has to precede whatever asks for such a path.
    QStandardPaths::setTestModeEnabled(true);
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    QTemporaryDir settings;
    // Affects QSettings objects created afterwards, so it comes before the models and panes are
    // built. The temporary folder goes away when main returns.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ApiSecurityContext::initialize();
    QDir().mkpath(folder);

    bool ok = false;
    {
        // The pair is declared first in this block and so destroyed last, after everything that
        // talks to it.
        TransferPair pair;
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
        TransfersMonitor& monitor = *TransfersMonitor::sSingleton;
        monitor.monitorLocation(sender.mId);
        monitor.monitorLocation(receiver.mId);
        {
            // The panes have a block of their own because they must be gone before the monitor is
            // reset below.
            TransferDetailsWidget outgoing;
            RecvTransferDetailsWidget incoming;
            outgoing.resize(1400, 640);
            incoming.resize(900, 420);
            outgoing.show();
            incoming.show();

            std::string error;
            // An empty id means the start failed, and error then holds the reason.
            const std::string id = pair.start(cappedFile(), &error);
            if (id.empty()) {
                std::fprintf(stderr, "start failed: %s\n", error.c_str());
            } else if (!waitFor([&] { return monitor.hasTransfer(id) && monitor.hasRecvTransfer(id); }, 30000)) {
                std::fprintf(stderr, "the monitor never published the transfer\n");
            } else {
                // One id serves both panes, since the same transfer is seen as sent by one
                // instance and received by the other. The wait above ensures that the monitor
                // knows both sides first.
                outgoing.showTransfer(id);
                incoming.showTransfer(id);
                runFor(12000);
                ok = shoot(app, AppTheme::Dark, outgoing, incoming, folder);
                ok = shoot(app, AppTheme::Light, outgoing, incoming, folder) && ok;
            }
        }
        // The monitor goes first and the requests are waited for next, while the locations and the
        // servers still exist.
        TransfersMonitor::sSingleton.reset();
        AsyncAPIRequest::stopAllAndWait();
    }
    return ok ? 0 : 1;
}
