// Draws an outgoing and an incoming transfer list with made-up rows, a hovered button and the rate
// popup in the dark and the light theme and saves PNGs: rowsgallery <output folder>.
#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/transferlistroles.h"
#include "core/monitor/transfersmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/monitor/transferstatus.h"
#include "ui/transfers/itemdelegate.h"
#include "ui/transfers/recvitemdelegate.h"
#include "ui/transfers/transfercontrols.h"
#include "ui/transfers/transferstreeview.h"
#include "ui/transfers/transferswidget.h"
#include "widgets/src/application.h"

#include <QDir>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QThread>

#include <cstdio>

namespace {

// progress is a fraction from 0 to 1. makeModel turns it into a percentage and publish into a byte
// count.
struct Row {
    const char* name;
    monitor::Status status;
    double progress;
};

// The order matters: shoot hovers row 0 and selects row 2, and publish takes the first three rows
// for the page.
const Row kRows[] = {
    {"Dailies reel 4", monitor::Sending, 0.42},
    {"Grade final v12", monitor::Error, 0.77},
    {"Sound stems", monitor::Complete, 1.0},
    {"VFX plates 0410", monitor::DestinationUnreachable, 0.18},
    {"Conform EDL", monitor::Suspended, 0.0},
    {"Trailer master", monitor::Canceled, 0.55},
};

// Fills a plain item model with the texts and roles a delegate needs, so the lists can be drawn
// without a monitor. The parent owns the model.
QStandardItemModel* makeModel(bool incoming, QObject* parent)
{
    const QStringList outHeaders = {"", "Name", "Description", "Status", "Source", "Destination", "Progress", "%",
                                    "Size", "Src. User", "Dst. User", "Rate", "Max. Rate", "Urgency"};
    const QStringList inHeaders = {"Name", "Description", "Status", "Source", "Destination", "Progress", "%",
                                   "Size", "Src. User", "Dst. User", "Rate"};
    const QStringList& headers = incoming ? inHeaders : outHeaders;
    // Columns are numbered as in the outgoing list. The incoming list lacks the blank first
    // column, so each index moves down by one: Status is 3 there and 2 here. It also lacks the
    // last two headers, which the rows leave unset.
    const int shift = incoming ? -1 : 0;
    auto* model = new QStandardItemModel(0, int(headers.size()), parent);
    model->setHorizontalHeaderLabels(headers);
    for (const Row& row : kRows) {
        const int r = model->rowCount();
        model->insertRow(r);
        // One cell can hold several roles. Status carries a text for display and the number under
        // its own role, while Progress gets the fraction and the status number but no text. The
        // percentage is cut to an int, so 0.42 gives "42 %".
        auto set = [&](int column, const QVariant& value, int role = Qt::DisplayRole) {
            model->setData(model->index(r, column + shift), value, role);
        };
        set(1, row.name);
        set(2, "for review");
        set(3, QString::fromStdString(statusName(row.status, {}, false)));
        set(3, int(row.status), TransferListRole::Status);
        set(4, "Studio");
        set(5, "Vendor West");
        set(6, row.progress, TransferListRole::Sort);
        set(6, int(row.status), TransferListRole::Status);
        set(7, QString("%1 %").arg(int(row.progress * 100)));
        set(8, "12.4 GB");
        set(9, "editor");
        set(10, "ingest");
        set(11, "84.0 Mbit/s");
    }
    return model;
}

// The same id is stamped on each published transfer and passed as the key of the update, so the
// two agree.
constexpr monitor::MonitorId kKey = 1;

// The page's own rows come from the monitor: three outgoing transfers, two incoming ones, one of
// which is also outgoing.
void publish(TransfersMonitor& monitor)
{
    // Fresh lists are built on each call, so the second theme does not share transfer objects with
    // the first.
    auto rows = std::make_shared<std::vector<std::shared_ptr<monitor::Transfer>>>();
    for (int i = 0; i < 3; ++i) {
        auto t = std::make_shared<monitor::Transfer>();
        t->transferId = "t-" + std::to_string(i);
        t->status = kRows[i].status;
        t->reportingServer.monitorId = kKey;
        t->reportingServer.address = "127.0.0.1";
        t->destination.destinationIP = "127.0.0.2";
        t->totalBytes = 12000000000ull;
        // For the first row 0.42 of 12,000,000,000 bytes gives about 5,040,000,000 acknowledged
        // bytes.
        t->bytesAcked = uint64_t(kRows[i].progress * 12000000000.0);
        t->userData = {{"name", kRows[i].name}, {"description", "for review"}};
        // The metrics are computed from the transfer itself, so the status and byte counts must be
        // set before this.
        t->metrics = monitor::computeTransferMetrics(*t);
        rows->push_back(t);
    }
    auto recv = std::make_shared<std::vector<std::shared_ptr<monitor::RecvTransfer>>>();
    // "t-0" repeats the id of the first outgoing transfer and "r-7" has no outgoing partner, which
    // puts both situations on the page.
    for (const char* id : {"t-0", "r-7"}) {
        auto t = std::make_shared<monitor::RecvTransfer>();
        t->transferId = id;
        t->status = monitor::Receiving;
        t->reportingServer.monitorId = kKey;
        t->sourceAddr = "127.0.0.3";
        t->userData = {{"name", std::string("incoming ") + id}};
        recv->push_back(t);
    }
    monitor.onTransfersUpdate(kKey, rows, recv);
}

// Runs the event loop in 15 rounds with 20 ms between them, at least 300 ms in all, so that
// layout, repaints and short timers are done before a grab. A single pass could miss work that is
// queued later.
void settle(zx::Application& app)
{
    for (int i = 0; i < 15; ++i) {
        app.processEvents();
        QThread::msleep(20);
    }
}

// Sends a made-up mouse move to the viewport, where an item view receives its mouse events, so
// hovering needs no real cursor. The position is in viewport coordinates. sendEvent delivers at
// once, which is why the event can live on the stack.
void moveTo(TransfersTreeView& view, const QPoint& at)
{
    QMouseEvent event(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

// Builds each widget anew for the theme and destroys it on return, so nothing hovered or selected
// carries over to the next call. Needs the monitor singleton, which main creates first.
bool shoot(zx::Application& app, AppTheme::Variant variant, const QString& folder)
{
    app.applyTheme(variant);
    const QString theme = variant == AppTheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");

    TransfersTreeView outgoing(nullptr);
    outgoing.setItemDelegate(new ItemDelegate(&outgoing));
    outgoing.setModel(makeModel(false, &outgoing));
    // Column 0 is the one with the blank header. The incoming list has no such column and so makes
    // no call like this.
    outgoing.setButtonColumn(0);
    outgoing.header()->resizeSection(0, 52);
    outgoing.header()->resizeSection(1, 150);
    outgoing.header()->resizeSection(3, 170);
    outgoing.header()->resizeSection(6, 120);
    outgoing.resize(1400, 330);
    outgoing.show();
    app.applyWindowTheme(&outgoing);
    // Selecting one index with the Rows flag marks the whole row, here "Sound stems", while the
    // hovered button sits in another row.
    outgoing.selectionModel()->select(outgoing.model()->index(2, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    settle(app);
    // The cell's rectangle is reliable only after the view has been laid out, hence the settle
    // before it. The one after it lets the hover be painted.
    moveTo(outgoing, outgoing.visualRect(outgoing.model()->index(0, 0)).center());
    settle(app);
    bool ok = outgoing.grab().save(folder + "/outgoing-rows-" + theme + ".png");

    RecvItemDelegate* recvDelegate = nullptr;
    TransfersTreeView incoming(nullptr);
    incoming.setItemDelegate(recvDelegate = new RecvItemDelegate(&incoming));
    incoming.setModel(makeModel(true, &incoming));
    // Sections 0, 2 and 5 are the outgoing list's 1, 3 and 6, moved by the missing first column.
    incoming.header()->resizeSection(0, 150);
    incoming.header()->resizeSection(2, 170);
    incoming.header()->resizeSection(5, 120);
    incoming.resize(1200, 330);
    incoming.show();
    app.applyWindowTheme(&incoming);
    settle(app);
    // Saving comes before "&& ok" here and below, so one failed picture does not keep the later
    // ones from being written.
    ok = incoming.grab().save(folder + "/incoming-rows-" + theme + ".png") && ok;

    TransferControls controls(nullptr);
    controls.showForTransfer(QPoint(40, 40), monitor::Sending, {}, 50, 84000, "high");
    app.applyWindowTheme(&controls);
    settle(app);
    ok = controls.grab().save(folder + "/rate-popup-" + theme + ".png") && ok;
    // The same popup is shown again with an Error status and a message, and needs another settle
    // to redraw before its second picture.
    controls.showForTransfer(QPoint(40, 40), monitor::Error, "Transfer was cancelled by the client.", 50, -1, "");
    settle(app);
    ok = controls.grab().save(folder + "/rate-popup-canceled-" + theme + ".png") && ok;
    controls.close();

    // The models are declared before the page, so they outlive the widget that uses them.
    TransfersModel model;
    RecvTransfersModel recvModel;
    TransfersWidget page;
    page.setModels(&model, &recvModel);
    page.resize(1500, 480);
    page.show();
    app.applyWindowTheme(&page);
    // Published once the page has its models and is visible, so the rows reach it as an update, as
    // they would in a running program.
    publish(*TransfersMonitor::sSingleton);
    settle(app);
    ok = page.grab().save(folder + "/page-details-" + theme + ".png") && ok;
    // The second page picture keeps the same rows and differs in having the details hidden.
    page.setDetailsVisible(false);
    settle(app);
    ok = page.grab().save(folder + "/page-all-" + theme + ".png") && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: rowsgallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    QDir().mkpath(folder);
    // shoot dereferences the singleton, so it must exist before the first call. It is reset below
    // while the application object is still alive.
    TransfersMonitor::sSingleton = TransfersMonitor::make();
    bool ok = shoot(app, AppTheme::Dark, folder);
    // The light theme is drawn even if the dark one failed, and either failure makes the exit code
    // 1.
    ok = shoot(app, AppTheme::Light, folder) && ok;
    TransfersMonitor::sSingleton.reset();
    return ok ? 0 : 1;
}
