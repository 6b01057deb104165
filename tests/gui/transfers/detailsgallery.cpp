// Draws the outgoing and incoming transfer details panes of a made-up transfer in the dark and
// the light theme and saves PNGs of their tabs: detailsgallery <output folder>.
#include "arch/JsonNode.h"
#include "arch/JsonReader.h"
#include "core/monitor/eventlogwindow.h"
#include "core/monitor/transfersmonitor.h"
#include "ui/transfers/recvtransferdetailswidget.h"
#include "ui/transfers/transferdetailswidget.h"
#include "widgets/src/application.h"

#include <QAbstractButton>
#include <QDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr uint64_t kStart = 1765900000000000; // µs
constexpr monitor::MonitorId kKey = 1;

// Builds one event as JSON text. Nothing is escaped, so name and members must already be valid
// JSON content. The time is given in seconds from kStart: 1.5 becomes the timestamp
// 1765900001500000. With empty members the comma is left out too, which keeps the object well
// formed.
std::string event(double at, const std::string& name, const std::string& members)
{
    return "{\"_event\":\"" + name + "\",\"transferId\":\"t-4711\",\"_timestamp\":"
        + std::to_string(kStart + uint64_t(at * 1e6)) + (members.empty() ? "" : "," + members) + "}";
}

// Ten minutes of a transfer: the limit moves between the network, the rate cap and the disks,
// a pause at 200 s, the urgency raised at 330 s, some packet loss.
std::string eventsJson()
{
    std::string text = "[" + event(0, "transferCreated", "\"name\":\"Dailies <reel 4>\"");
    static const char* const limits[] = {"fullSpeed", "rateCap", "sourceRead", "fullSpeed", "destinationWrite"};
    for (int s = 1; s <= 600; ++s) {
        if (s == 200)
            text += "," + event(s, "transferSuspended", "\"suspendTime\":" + std::to_string(kStart + 200000000ull));
        if (s == 260)
            text += "," + event(s, "transferResumed", "\"resumeTime\":" + std::to_string(kStart + 260000000ull));
        // Seconds 201 to 259 have no update, which leaves a gap for the pause, while 200 and 260
        // carry both their state event and an update. The array ends up with 541 updates and 3
        // other events.
        if (s > 200 && s < 260)
            continue;
        const double rate = 9.0e6 + 2.5e6 * std::sin(s / 40.0) + 0.4e6 * std::sin(s * 0.9); // bytes/s
        const std::string urgency = s < 330 ? "medium" : "high";
        // Bytes grow evenly by 9,000,000 a second, although the rate swings between about 6.1 and
        // 11.9 million. The limit changes every 90 s and wraps after five entries: second 100
        // gives index 1, rateCap, and second 450 gives index 5 % 5 = 0, fullSpeed again.
        text += "," + event(s, "transferUpdated",
                            "\"startTime\":" + std::to_string(kStart) + ",\"bytesAcked\":" + std::to_string(uint64_t(s) * 9000000)
                                + ",\"transferThroughputRate\":" + std::to_string(rate) + ",\"transferSendRate\":"
                                + std::to_string(rate * 1.04) + ",\"packetLossPct\":"
                                + std::to_string(s % 97 < 4 ? 3.5 : 0.2) + ",\"effectiveRateCapBps\":"
                                + std::to_string(12500000) + ",\"rateCapSource\":\"server policy\",\"limitedBy\":\""
                                + limits[(s / 90) % 5] + "\",\"urgency\":\"" + urgency
                                + "\",\"transferFileReadRate\":" + std::to_string(rate * 1.3)
                                + ",\"transferNetSendRate\":" + std::to_string(rate * 1.06));
    }
    return text + "]";
}

// Turns the generated text into an event log. Each entry is used twice: once as a row with its
// name, time and marked-up details, and once through decodeEvent, which takes the whole JSON
// entry. The log is returned by its shared reference, so it outlives the local window.
monitor::EventLogRef makeEventLog()
{
    JsonReader reader;
    reader.parse(eventsJson());
    EventLogWindow window;
    window.transferId = "t-4711";
    for (const qv::JsonNode* entry : reader.root()->sequence()) {
        monitor::EventLog::Event row;
        std::string name;
        entry->get("_event", name);
        entry->get("_timestamp", row.timestamp);
        row.name = QString::fromStdString(name);
        monitor::appendEventDetails(*entry, QStringLiteral("<b>%1</b>="), row.details);
        window.eventLog->events.push_back(std::move(row));
        window.decodeEvent(*entry);
    }
    window.eventLog->snapshotElapsed = 600;
    return window.eventLog;
}

// Hands the monitor one outgoing and one incoming record, as a poll result would. The ids have to
// match those in the events and in shoot's showTransfer calls, and kKey has to match each record's
// monitorId.
void publish(TransfersMonitor& monitor)
{
    auto t = std::make_shared<monitor::Transfer>();
    t->transferId = "t-4711";
    t->status = monitor::Sending;
    t->reportingServer.monitorId = kKey;
    t->totalBytes = 8400000000;
    t->manifest.totalFiles = 3;
    t->urgency = "high";
    t->transport = "udp";
    t->connectionPath = "direct";
    t->transferThroughputRate = 96000;
    t->startTime = kStart;
    t->showGraph2 = true;
    t->userData = {{"name", "Dailies <reel 4>"}, {"description", "conform for review"}, {"transferOrigin", "1"}};
    // The computed metrics replace the whole struct, so the fixed values below must be set after
    // this line or they would be lost.
    t->metrics = monitor::computeTransferMetrics(*t);
    t->metrics.start = QDateTime::fromMSecsSinceEpoch(qint64(kStart / 1000));
    t->metrics.elapsedMs = 600000;
    t->metrics.targetRate = 100000;
    t->metrics.retransmitPercent = 0.46;

    auto r = std::make_shared<monitor::RecvTransfer>();
    r->transferId = "r-0815";
    r->status = monitor::Error;
    r->lastErrorMsg = "Destination disk is full";
    r->reportingServer.monitorId = kKey;
    r->size = 5300000000;
    r->filePaths = {"/incoming/Show/Reel_4/A001.mov", "/incoming/Show/Reel_4/A002.mov", "/incoming/Show/notes.txt"};
    r->fileCount = r->filePaths.size();
    // Three paths but only two sizes and two error values: the third file shows how the list draws
    // a file whose size the server did not report.
    r->fileSizes = {2100000000, 3200000000};
    r->fileErrors = {0, 0x40};
    r->userData = {{"name", "Returns"}, {"description", "grades from the lab"}};
    r->metrics.start = QDateTime::fromMSecsSinceEpoch(qint64(kStart / 1000));
    r->metrics.elapsedMs = 754000;
    r->metrics.averageRate = 56000;
    using Rows = std::vector<std::shared_ptr<monitor::Transfer>>;
    using RecvRows = std::vector<std::shared_ptr<monitor::RecvTransfer>>;
    monitor.onTransfersUpdate(kKey, std::make_shared<Rows>(Rows{t}), std::make_shared<RecvRows>(RecvRows{r}));
}

// Alternates event handling with short sleeps for about 300 ms (15 times 20 ms), so that timers
// and delayed repaints get their turn before a picture is taken.
void settle(zx::Application& app)
{
    for (int i = 0; i < 15; ++i) {
        app.processEvents();
        QThread::msleep(20);
    }
}

bool shootTab(zx::Application& app, QWidget& pane, const char* button, const QString& path)
{
    pane.findChild<QAbstractButton*>(button)->click();
    settle(app);
    return pane.grab().save(path);
}

bool shoot(zx::Application& app, TransfersMonitor& monitor, AppTheme::Variant variant, const QString& folder)
{
    app.applyTheme(variant);
    const QString theme = variant == AppTheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
    TransferDetailsWidget outgoing;
    outgoing.resize(1400, 640);
    outgoing.show();
    app.applyWindowTheme(&outgoing);
    // The transfer has to be shown before the two signals are emitted, because the pane ignores
    // data for an id it is not showing.
    outgoing.showTransfer("t-4711");
    emit monitor.manifestFilesAvailable("t-4711", "m", std::make_shared<std::vector<monitor::ManifestItem>>());
    emit monitor.eventLogUpdate("t-4711", makeEventLog());
    bool ok = shootTab(app, outgoing, "summaryButton", folder + "/outgoing-summary-" + theme + ".png");
    ok = shootTab(app, outgoing, "logButton", folder + "/outgoing-log-" + theme + ".png") && ok;

    RecvTransferDetailsWidget incoming;
    incoming.resize(900, 420);
    incoming.show();
    app.applyWindowTheme(&incoming);
    incoming.showTransfer("r-0815");
    // Publishing again after showTransfer is needed: the incoming pane takes its file list from
    // the next update, not from the record already there.
    publish(monitor);
    ok = shootTab(app, incoming, "summaryButton", folder + "/incoming-summary-" + theme + ".png") && ok;
    ok = shootTab(app, incoming, "filesButton", folder + "/incoming-files-" + theme + ".png") && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: detailsgallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    // The monitor and its records must exist before shoot creates the panes. It is reset at the
    // end while the application object is still alive.
    TransfersMonitor::sSingleton = TransfersMonitor::make();
    publish(*TransfersMonitor::sSingleton);
    QDir().mkpath(folder);
    bool ok = shoot(app, *TransfersMonitor::sSingleton, AppTheme::Dark, folder);
    ok = shoot(app, *TransfersMonitor::sSingleton, AppTheme::Light, folder) && ok;
    TransfersMonitor::sSingleton.reset();
    return ok ? 0 : 1;
}
