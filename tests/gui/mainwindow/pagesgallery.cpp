// The transfers page with a selected transfer whose status changed, the summary strip with an
// empty progress bar, a short transfer's graph, the links page switched to download links and the
// log page with links logged before a theme switch, in the dark and the light theme. Saves a PNG
// of each: run it under a display server, e.g.
//   xvfb-run -a -s "-screen 0 1280x900x24" build/bin/pagesgallery <output folder>
#include "core/locations/locationmodel.h"
#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/transfersmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/values/graph/graphdataset.h"
#include "ui/common/graph/graphwidget.h"
#include "ui/links/sharedlinkswidget.h"
#include "ui/mainwindow/logwidget.h"
#include "ui/transfers/transferssummarywidget.h"
#include "ui/transfers/transferswidget.h"
#include "widgets/src/application.h"

#include <QComboBox>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

// Every widget is built once in main, filled with fixed data and then photographed twice, so the
// light images show widgets that went through a theme switch, not fresh ones. Transfer rows reach
// the page through the shared TransfersMonitor, which must exist before poll is called. The event
// loop is pumped between a change and the images that should show it. The exit code is 0 when each
// image was saved, 1 when one or more failed and 2 when the output folder is missing from the
// command line.
constexpr monitor::MonitorId kKey = 4;
using Rows = std::vector<std::shared_ptr<monitor::Transfer>>;
using RecvRows = std::vector<std::shared_ptr<monitor::RecvTransfer>>;

// Ten rounds with 20 ms sleeps give timers and queued layout work at least 200 ms to come due; one
// processEvents call would handle only what is already pending.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

std::shared_ptr<monitor::Transfer> outgoing(const std::string& id, const char* name, monitor::Status status)
{
    auto t = std::make_shared<monitor::Transfer>();
    t->transferId = id;
    t->status = status;
    // The same id is the key poll passes along, so a row and the update it arrives in name the
    // same monitor.
    t->reportingServer.monitorId = kKey;
    t->userData = {{"name", name}};
    return t;
}

std::shared_ptr<monitor::RecvTransfer> incoming(const std::string& id)
{
    auto t = std::make_shared<monitor::RecvTransfer>();
    t->transferId = id;
    t->status = monitor::Receiving;
    t->reportingServer.monitorId = kKey;
    return t;
}

// Plays the part of one server report. Only the status of t1 varies; t2 stays Complete and r3
// Receiving. Each call builds new objects, so a later report is tied to an earlier one by transfer
// id, not by pointer.
void poll(monitor::Status first)
{
    TransfersMonitor::sSingleton->onTransfersUpdate(
        kKey,
        std::make_shared<Rows>(Rows{outgoing("t1", "dailies_reel4.mov", first),
                                    outgoing("t2", "grade_v12.mov", monitor::Complete)}),
        std::make_shared<RecvRows>(RecvRows{incoming("r3")}));
}

bool save(QWidget* widget, const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pagesgallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Set before the application object exists, so paths looked up during its construction already
    // point to the test locations.
    QStandardPaths::setTestModeEnabled(true);
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    QTemporaryDir settings;
    // QSettings objects that already exist keep their old path, so this comes before the widgets
    // are built. The temporary folder is deleted when main returns.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QDir().mkpath(folder);
    app.applyTheme(AppTheme::Dark);

    // Declared before the widgets and so destroyed after them.
    LocationModel locations;
    TransfersMonitor::sSingleton = TransfersMonitor::make();
    TransfersModel model;
    RecvTransfersModel recvModel;
    TransfersWidget page;
    page.setModels(&model, &recvModel);
    page.resize(1280, 520);
    // The first report gives selectTransfer a t1 row to find. The second, after the selection has
    // settled, changes that row's status while it is selected.
    poll(monitor::Sending);
    page.show();
    page.selectTransfer(QStringLiteral("t1"));
    settle();
    poll(monitor::Suspended);

    TransfersSummaryWidget summary;
    summary.resize(420, 48);
    summary.show();
    summary.refresh();

    GraphWidget graph;
    graph.resize(700, 260);
    graph::DataSet rate("throughput");
    // 31 samples, 0.1 apart, fill the range 0 to 3.0 set below. The value is a sawtooth: 40e6 at i
    // = 0, about 48.6e6 at i = 6, and back to 40e6 at i = 7.
    for (int i = 0; i <= 30; ++i)
        rate.addPoint(i * 0.1, 40e6 + 10e6 * ((i % 7) / 7.0), 0);
    graph.setData(0, GraphWidget::LeftAxis, rate, {0.0, 60e6}, {});
    graph.setAxisLabels(GraphWidget::LeftAxis, {0.0, 60e6}, {}, 1e-6);
    graph.setXRange(0.0, 3.0);
    graph.show();

    // A transfer's first report: one sample 70 ms in; the axis labels only the times it can tell apart.
    GraphWidget firstSample;
    firstSample.resize(700, 260);
    graph::DataSet first("throughput");
    first.addPoint(0.07, 42e6, 0);
    firstSample.setData(0, GraphWidget::LeftAxis, first, {0.0, 60e6}, {});
    firstSample.setAxisLabels(GraphWidget::LeftAxis, {0.0, 60e6}, {}, 1e-6);
    // The range starts at the lone sample and is only 0.0005 wide: not empty, but its ends differ
    // only in the fourth decimal.
    firstSample.setXRange(0.07, 0.0705);
    firstSample.show();

    QWidget linksHost;
    linksHost.resize(1280, 400);
    // The host owns the widget and deletes it. There is no layout between them, so both get the
    // same size by hand.
    auto* links = new SharedLinksWidget(&linksHost);
    links->resize(1280, 400);
    linksHost.show();
    links->showLinkType(LinkType::DownloadLink);

    LogWidget log;
    log.resize(900, 200);
    log.show();
    log.logMessage(StatusMessage(QStringLiteral("Location changed (logged in the dark theme)"), QStringLiteral("Edit"),
                                 QStringLiteral("editLocation:{1}")));
    log.logWarning(StatusMessage(QStringLiteral("Studio: the server answers slowly (logged in the dark theme)"),
                                 QStringLiteral("Click to edit Location"), QStringLiteral("editLocation:{2}")));
    log.flushPendingLines();

    bool ok = true;
    for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
        app.applyTheme(variant);
        settle();
        const QString suffix = variant == AppTheme::Light ? QStringLiteral("-light") : QStringLiteral("-dark");
        if (variant == AppTheme::Light) {
            log.logMessage(StatusMessage(QStringLiteral("'notes': Transfer started (logged in the light theme)"),
                                         QStringLiteral("Click to monitor Transfer"),
                                         QStringLiteral("monitorTransfer:t1")));
            log.flushPendingLines();
            settle();
        }
        // save stands to the left of &&, so it still runs after an earlier failure and the
        // remaining images are written.
        ok = save(&page, folder, QStringLiteral("transfers-page") + suffix) && ok;
        auto* direction = page.findChild<QComboBox*>(QStringLiteral("direction"));
        direction->setCurrentIndex(0);
        page.resize(960, 520);
        settle();
        ok = save(&page, folder, QStringLiteral("transfers-outgoing-960") + suffix) && ok;
        // Index 2 stays selected when the pass ends, so the light pass takes its first image with
        // it.
        direction->setCurrentIndex(2);
        page.resize(1300, 560);
        settle();
        ok = save(&page, folder, QStringLiteral("transfers-1300") + suffix) && ok;
        // Back to the starting size, so both passes take their first image at 1280 by 520.
        page.resize(1280, 520);
        settle();
        ok = save(&summary, folder, QStringLiteral("summary") + suffix) && ok;
        ok = save(&graph, folder, QStringLiteral("graph-3s") + suffix) && ok;
        ok = save(&firstSample, folder, QStringLiteral("graph-first-sample") + suffix) && ok;
        ok = save(&linksHost, folder, QStringLiteral("links-page") + suffix) && ok;
        ok = save(&log, folder, QStringLiteral("log") + suffix) && ok;
    }
    app.applyTheme(AppTheme::Dark);
    // A static would otherwise hold the monitor until after main, when the application object is
    // already gone.
    TransfersMonitor::sSingleton.reset();
    return ok ? 0 : 1;
}
