/*
 * Checks the outgoing and incoming details panes against a real TransfersMonitor that has no
 * servers. A test hands records to the monitor through poll, or emits its signals directly, and
 * then reads what the pane shows from its child widgets, found by object name. The panes reach the
 * monitor through its singleton, so it must exist before a pane is made and until the pane is
 * gone. Mostly a record is polled first and shown second; later polls use new records, which tests
 * what the pane updates, keeps or lets go.
 */
#include "core/monitor/transfersmonitor.h"
#include "ui/common/graph/graphwidget.h"
#include "ui/transfers/recvtransferdetailswidget.h"
#include "ui/transfers/transferdetailswidget.h"
#include "widgets/src/apptheme.h"
#include "widgets/src/contrast.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTreeView>
#include <QLabel>
#include <QStackedWidget>

namespace {

using Rows = std::vector<std::shared_ptr<monitor::Transfer>>;
using RecvRows = std::vector<std::shared_ptr<monitor::RecvTransfer>>;
// The key under which each poll is delivered; the records name the same one as their reporting
// server.
constexpr monitor::MonitorId kKey = 4;

// A plain sending transfer without start time, end time or transport, so tests set only what they
// are about. Its size is 3,145,728 bytes, which the summary writes as 3.00 M.
std::shared_ptr<monitor::Transfer> outgoing(const std::string& id)
{
    auto t = std::make_shared<monitor::Transfer>();
    t->transferId = id;
    t->status = monitor::Sending;
    t->reportingServer.monitorId = kKey;
    t->totalBytes = 3 * 1024 * 1024;
    t->manifest.totalFiles = 2;
    t->userData = {{"name", "Dailies"}, {"description", "reel 4"}};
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

// A monitor without servers, fed poll results as its poll requests would, and the panes on it.
class DetailsPanes : public ::testing::Test {
protected:
    // Each test gets a fresh monitor. The panes are local to the test bodies, so they are
    // destroyed before TearDown resets it.
    void SetUp() override { TransfersMonitor::sSingleton = TransfersMonitor::make(); }
    void TearDown() override { TransfersMonitor::sSingleton.reset(); }

    TransfersMonitor& monitor() { return *TransfersMonitor::sSingleton; }
    // Delivers one poll result for kKey. Without a second argument the incoming list is empty, not
    // left as it was.
    void poll(Rows out, RecvRows in = {})
    {
        monitor().onTransfersUpdate(kKey, std::make_shared<Rows>(std::move(out)),
                                    std::make_shared<RecvRows>(std::move(in)));
    }

    // Reads the value beside a label in the summary. The rows follow the labels that the
    // StatsModels test fixes, and the outgoing and incoming panes number them differently.
    template <typename Pane>
    static QString value(Pane& pane, int row)
    {
        auto* view = pane.template findChild<QAbstractItemView*>("statsView");
        return view->model()->index(row, 1).data().toString();
    }
    // The model as the view sees it, so its rows may be in another order than the record's files.
    template <typename Pane>
    static QAbstractItemModel* files(Pane& pane)
    {
        return pane.template findChild<QAbstractItemView*>("filesView")->model();
    }
};

} // namespace

TEST_F(DetailsPanes, OutgoingSummaryTexts)
{
    struct Case {
        const char* what;
        std::function<void(monitor::Transfer&)> change;
        int row;
        QString text;
    };
    // Each case changes one plain record and names the row and the text expected there. 3723000 ms
    // are 1 h, 2 min and 3 s, hence "1:02:03"; 2.46 is rounded to one decimal, "2.5%"; a negative
    // retransmit value means there is none. A transport that is only requested is marked as such
    // and gives way to the actual one.
    const std::vector<Case> cases = {
        {"error without a message", [](auto& t) { t.status = monitor::Error; }, 1, "error - "},
        {"error with a message", [](auto& t) { t.status = monitor::Error; t.errorMessage = "disk full"; }, 1,
         "error - disk full"},
        {"queue position", [](auto& t) { t.status = monitor::Waiting; t.queuePosition = 3; }, 1,
         "waiting (number 3 in the queue)"},
        {"canceled", [](auto& t) { t.status = monitor::Error; t.errorMessage = "Transfer was cancelled by the client."; },
         1, "canceled - Transfer was cancelled by the client."},
        {"retransmit", [](auto& t) { t.metrics.retransmitPercent = 2.46; }, 8, "2.5%"},
        {"no retransmit", [](auto& t) { t.metrics.retransmitPercent = -1; }, 8, "—"},
        {"no transport", [](auto&) {}, 9, "—"},
        {"transport", [](auto& t) { t.transport = "tcp"; t.requestedTransport = "udp"; }, 9, "TCP"},
        {"requested transport", [](auto& t) { t.requestedTransport = "udp"; }, 9, "UDP (requested; not connected yet)"},
        {"reverse", [](auto& t) { t.connectionPath = "reverse"; }, 10, "Reverse dial (the receiver dialled back)"},
        {"relay", [](auto& t) { t.connectionPath = "relay"; }, 10, "Relayed (joined at a relay)"},
        {"direct", [](auto& t) { t.connectionPath = "direct"; }, 10, "Direct"},
        {"unknown path", [](auto& t) { t.connectionPath = "carrier pigeon"; }, 10, "-"},
        {"duration", [](auto& t) { t.metrics.elapsedMs = 3723000; }, 6, "1:02:03"},
        {"no end", [](auto&) {}, 5, "---"},
        {"failed before it started", [](auto& t) {
             // Only the end time is set, so the start row must stay "---" and not borrow a date
             // from the end.
             t.status = monitor::Error;
             t.metrics.end = QDateTime::fromSecsSinceEpoch(1700000000);
         }, 4, "---"},
        {"size", [](auto&) {}, 2, "3.00 M; 3,145,728 bytes; 2 files"},
        {"name", [](auto&) {}, 0, "Dailies"},
        {"description", [](auto&) {}, 11, "reel 4"},
    };
    TransferDetailsWidget pane;
    int n = 0;
    for (const Case& c : cases) {
        // Every case gets an id of its own, because some rows, such as the size, are written only
        // when the id changes. With one shared id the pane would keep texts from an earlier case.
        auto t = outgoing("t" + std::to_string(++n));
        c.change(*t);
        poll({t});
        pane.showTransfer(t->transferId);
        EXPECT_EQ(value(pane, c.row), c.text) << c.what;
    }
    auto canceled = outgoing("c");
    canceled->status = monitor::Error;
    canceled->errorMessage = "Transfer was cancelled by the client.";
    poll({canceled});
    pane.showTransfer("c");
    const QModelIndex status = pane.findChild<QAbstractItemView*>("statsView")->model()->index(1, 1);
    EXPECT_EQ(status.data(Qt::UserRole + 1).toUInt(), 12u) << "the delegate colours the status after cancellation";
}

TEST_F(DetailsPanes, OutgoingSummaryFollowsTheRecordButKeepsItsFirstRows)
{
    TransferDetailsWidget pane;
    pane.show();
    auto t = outgoing("t1");
    poll({t});
    pane.showTransfer("t1");
    EXPECT_EQ(value(pane, 12), "t1");

    // Later states are copies, as in a real poll. Changing the first record in place would alter
    // an object the monitor and pane may still share.
    auto later = std::make_shared<monitor::Transfer>(*t);
    later->totalBytes = 10;
    later->metrics.elapsedMs = 61000;
    later->status = monitor::Stalled;
    poll({later});
    EXPECT_EQ(value(pane, 1), "stalled");
    EXPECT_EQ(value(pane, 6), "0:01:01");
    EXPECT_EQ(value(pane, 2), "3.00 M; 3,145,728 bytes; 2 files") << "size is written when the id changes only";
    EXPECT_EQ(value(pane, 4), "---");
    auto started = std::make_shared<monitor::Transfer>(*later);
    started->startTime = uint64_t(1700000000) * 1000000;
    started->metrics.start = QDateTime::fromSecsSinceEpoch(1700000000);
    poll({started});
    EXPECT_EQ(value(pane, 4), started->metrics.start.toString(Qt::TextDate)) << "a start learnt later shows";

    // An empty id clears only part of the pane: the summary and the two user data rows stay, while
    // the log is emptied.
    pane.showTransfer("");
    EXPECT_EQ(value(pane, 12), "t1") << "an empty id leaves the summary";
    EXPECT_EQ(pane.findChild<QAbstractItemView*>("dataView")->model()->rowCount(), 2);
    EXPECT_EQ(pane.findChild<QAbstractItemView*>("logView")->model()->rowCount(), 0);
}

TEST_F(DetailsPanes, ShowingTheSameTransferAgainChangesNothing)
{
    TransferDetailsWidget pane;
    poll({outgoing("t1"), outgoing("t2")});
    pane.showTransfer("t1");
    auto* stack = pane.findChild<QStackedWidget*>("filesStack");
    // The stack's page 1 is shown while the file list is awaited, page 0 once it has arrived.
    EXPECT_EQ(stack->currentIndex(), 1) << "fetching";

    auto list = std::make_shared<std::vector<monitor::ManifestItem>>(2);
    emit monitor().manifestFilesAvailable("t2", "m", list);
    EXPECT_EQ(stack->currentIndex(), 1) << "a list for another transfer is ignored";
    emit monitor().manifestFilesAvailable("t1", "m", list);
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_EQ(files(pane)->rowCount(), 2);

    auto log = std::make_shared<monitor::EventLog>();
    log->events.push_back({1, "transferStarted", ""});
    log->bytesTransferred.addPoint(1, 100);
    // The third argument is the bottleneck code of this sample; 7 appears in the legend as
    // "reading files".
    log->throughput.addPoint(1, 800000, 7);
    emit monitor().eventLogUpdate("t1", log);
    auto* legend = pane.findChild<QLabel*>("graph1Legend");
    EXPECT_TRUE(legend->text().endsWith("reading files")) << legend->text().toStdString();
    EXPECT_TRUE(pane.findChild<QLabel*>("graphEmptyLabel")->isHidden());

    pane.showTransfer("t1");
    EXPECT_EQ(stack->currentIndex(), 0) << "no new fetch";
    EXPECT_EQ(files(pane)->rowCount(), 2);
    EXPECT_EQ(pane.findChild<QAbstractItemView*>("logView")->model()->rowCount(), 1);
    // The only sample lies at x = 1, so the data range starts and ends there. An empty graph
    // reports 0 to 1, which is how the check after the switch to t2 recognises a cleared one.
    EXPECT_EQ(pane.findChild<GraphWidget*>("graph1")->dataXRange(), GraphWidget::Range(1.0, 1.0));

    pane.showTransfer("t2");
    EXPECT_EQ(files(pane)->rowCount(), 0);
    EXPECT_EQ(pane.findChild<GraphWidget*>("graph1")->dataXRange(), GraphWidget::Range(0.0, 1.0)) << "cleared";
}

// The pane holds the record the monitor has now, also when nothing it shows changed: an earlier
// record would keep alive a file list that the monitor has since replaced.
TEST_F(DetailsPanes, OutgoingPaneLetsGoOfAReplacedFileList)
{
    TransferDetailsWidget pane;
    pane.show();
    const auto list = [] { return std::make_shared<std::vector<monitor::ManifestItem>>(3); };
    poll({outgoing("t1")});
    pane.showTransfer("t1");
    auto earlier = list();
    // The weak pointer watches the list without keeping it alive. The list is then moved into the
    // monitor, so the test holds no reference that would hide one kept by the pane or its model.
    const std::weak_ptr<std::vector<monitor::ManifestItem>> watched = earlier;
    monitor().onManifestFilesAvailable("t1", "m", std::move(earlier), true, false);
    poll({outgoing("t1")}); // the same values in a new record, which takes the list over
    monitor().onManifestFilesAvailable("t1", "m", list(), true, true);
    EXPECT_TRUE(watched.expired());
}

// A pane no window shows lets go of its content when asked, and asks for the transfer again when
// it shows; a pane cleared on purpose stays clear.
TEST_F(DetailsPanes, AReleasedPaneAsksForItsTransferAgainWhenShown)
{
    const auto list = [](int count) {
        auto files = std::make_shared<std::vector<monitor::ManifestItem>>(size_t(count));
        for (int i = 0; i < count; ++i)
            (*files)[size_t(i)] = {10, QStringLiteral("/out/f%1").arg(i), QStringLiteral("/in/f%1").arg(i)};
        return files;
    };
    TransferDetailsWidget pane;
    poll({outgoing("t1")});
    pane.showTransfer("t1");
    auto shown = list(3);
    const std::weak_ptr<std::vector<monitor::ManifestItem>> watched = shown;
    monitor().onManifestFilesAvailable("t1", "m", std::move(shown), true, true);
    ASSERT_GT(files(pane)->rowCount(), 0);

    // Both holders have to let go, the pane first and then the monitor; the list expires only when
    // neither of them keeps it.
    pane.releaseContent();
    monitor().releaseFileLists();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(pane.transferId(), "");

    QSignalSpy asked(&monitor(), &TransfersMonitor::manifestFilesAvailable);
    monitor().onManifestFilesAvailable("t1", "m", list(2), true, true);
    EXPECT_EQ(files(pane)->rowCount(), 0) << "a hidden pane does not take it";
    // Drops the signal caused by the delivery above, so the count below holds only what showing
    // the pane sets off.
    asked.clear();
    pane.show();
    EXPECT_EQ(pane.transferId(), "t1");
    EXPECT_EQ(asked.count(), 1) << "the pane asked the monitor, which gave the kept list at once";
    EXPECT_GT(files(pane)->rowCount(), 0);

    // After a release the pane remembers its id for the next show. Asking for an empty id in
    // between wipes that memory, so the pane comes back with no transfer.
    pane.hide();
    pane.releaseContent();
    pane.showTransfer(std::string());
    pane.show();
    EXPECT_EQ(pane.transferId(), "");
}

// The empty chart says what it waits for: a transfer opened while it already runs is not
// "waiting to start".
TEST_F(DetailsPanes, GraphPlaceholderTexts)
{
    // All three records have the status Sending, so the text has to come from the times and the
    // acknowledged bytes, not from the status.
    TransferDetailsWidget pane;
    auto queued = outgoing("queued");
    auto running = outgoing("running");
    running->startTime = 1700000000000000;
    running->bytesAcked = 1800000;
    auto ended = outgoing("ended");
    ended->endTime = 1700000000000000;
    poll({queued, running, ended});
    auto* label = pane.findChild<QLabel*>("graphEmptyLabel");
    // "queued" comes again at the end, to check that the text also changes back after another
    // transfer was shown.
    const std::pair<const char*, const char*> cases[] = {
        {"queued", ">The chart starts when the transfer starts.</span>"},
        {"running", ">The transfer runs; the chart starts with the server's first progress report.</span>"},
        {"ended", ">No graph data is available for this transfer.</span>"},
        {"queued", ">The chart starts when the transfer starts.</span>"},
    };
    for (const auto& [id, text] : cases) {
        pane.showTransfer(id);
        // The label stays hidden until an event log arrives; only then is it known that there is
        // nothing to draw.
        EXPECT_TRUE(label->isHidden()) << id;
        emit monitor().eventLogUpdate(id, std::make_shared<monitor::EventLog>());
        EXPECT_FALSE(label->isHidden()) << id;
        EXPECT_TRUE(label->text().contains(text)) << id << ": " << label->text().toStdString();
    }
}

// The graphs' axis labels are text: they read on the pane in both variants.
TEST_F(DetailsPanes, GraphAxisLabelsReadOnThePane)
{
    for (const AppTheme::Variant variant : {AppTheme::Light, AppTheme::Dark}) {
        // The palette is static and built once, so the flag is cleared to have it built again for
        // this variant. The pane comes after that, as its graph colours are checked against this
        // palette.
        AppTheme::currentVariant = variant;
        AppTheme::paletteBuilt = false;
        AppTheme::buildPalette();
        TransferDetailsWidget pane;
        const GraphWidget::Style style = pane.findChild<GraphWidget*>("graph1")->graphStyle();
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base}) {
            const QColor background = AppTheme::palette.color(role);
            // A ratio of 4.5 is the usual WCAG minimum for normal text. Three label colours on two
            // backgrounds are checked in each variant, twelve pairs in all.
            for (const QColor& text : {style.timeAxis, style.leftAxis, style.rightAxis})
                EXPECT_GE(contrast::ratio(text, background), 4.5)
                    << (variant == AppTheme::Dark ? "dark: " : "light: ") << text.name().toStdString() << " on "
                    << background.name().toStdString();
        }
    }
}

// A chart opened in a transfer's first second spans ten seconds from its first sample, so its time
// axis never stretches a fraction of a second across every tick.
TEST_F(DetailsPanes, ShortLogsSpanTenSeconds)
{
    TransferDetailsWidget pane;
    poll({outgoing("t1")});
    pane.showTransfer("t1");
    auto log = std::make_shared<monitor::EventLog>();
    // A single sample at 0.07 s has no width of its own. The axis must start at the sample, not at
    // zero, and end ten seconds later, at 10.07.
    log->bytesTransferred.addPoint(0.07, 100);
    log->throughput.addPoint(0.07, 800000, 2);
    emit monitor().eventLogUpdate("t1", log);
    auto* graph = pane.findChild<GraphWidget*>("graph1");
    EXPECT_DOUBLE_EQ(graph->xRange().first, 0.07);
    EXPECT_DOUBLE_EQ(graph->xRange().second, 10.07);
}

TEST_F(DetailsPanes, IncomingFileListLivesUntilForgotten)
{
    RecvTransferDetailsWidget pane;
    pane.show();
    auto t = incoming("r1");
    t->filePaths = {"/in/a", "/in/b"};
    t->fileSizes = {10};
    t->fileErrors = {0, 0x40};
    poll({}, {t});
    pane.showTransfer("r1");
    EXPECT_EQ(files(pane)->rowCount(), 0) << "the list comes with the next update";
    // The same record again is enough: it is the update after showTransfer that fills the list.
    poll({}, {t});
    ASSERT_EQ(files(pane)->rowCount(), 2);
    // The row order isn't assumed; b is whichever of the two rows holds "/in/b". That file has no
    // size in the record and the error flag 0x40.
    const int b = files(pane)->index(0, 2).data().toString() == "/in/b" ? 0 : 1;
    EXPECT_FALSE(files(pane)->index(b, 0).data().isValid()) << "a size the server left out is unknown";
    EXPECT_EQ(files(pane)->index(b, 3).data().toString(), "Write file error");

    // A third path arrives, but the error flags are the same, and it is a change in those that
    // makes the pane rebuild its list. So two rows remain.
    auto more = std::make_shared<monitor::RecvTransfer>(*t);
    more->filePaths.push_back("/in/c");
    more->progress = 0.5;
    poll({}, {more});
    EXPECT_EQ(files(pane)->rowCount(), 2) << "unchanged error flags keep the list";

    pane.showTransfer("r2");
    pane.showTransfer("r1");
    EXPECT_EQ(files(pane)->rowCount(), 2) << "kept for the id";

    // Forgetting drops the list kept for r1. Coming back to it finds nothing, and the next update
    // builds the list anew, now with the third file.
    pane.forgetTransfer("r1");
    pane.showTransfer("r2");
    pane.showTransfer("r1");
    EXPECT_EQ(files(pane)->rowCount(), 0);
    poll({}, {more});
    EXPECT_EQ(files(pane)->rowCount(), 3);
}

// Records polled while no window showed the lists come without them: the pane keeps showing
// the list and summary it has until a record with the lists comes again.
TEST_F(DetailsPanes, AnIncomingRecordWithoutItsListsLeavesThePaneAsItWas)
{
    RecvTransferDetailsWidget pane;
    pane.show();
    auto t = incoming("r1");
    t->filePaths = {"/in/a", "/in/b"};
    t->fileCount = 2;
    t->fileErrors = {0, 0x40};
    poll({}, {t});
    pane.showTransfer("r1");
    poll({}, {t});
    ASSERT_EQ(files(pane)->rowCount(), 2);
    const QString summary = value(pane, 3);

    auto leftOut = std::make_shared<monitor::RecvTransfer>(*t);
    // Called on a copy, so t keeps its lists for the record that follows later in the test.
    leftOut->leaveOutFileLists();
    poll({}, {leftOut});
    EXPECT_EQ(files(pane)->rowCount(), 2);
    EXPECT_EQ(value(pane, 3), summary);
    pane.showTransfer("r2");
    pane.showTransfer("r1");
    EXPECT_EQ(value(pane, 3), summary) << "the count of files stays with the record";

    auto again = std::make_shared<monitor::RecvTransfer>(*t);
    // There are as many flags as before, but one value differs, so the list must be rebuilt. Until
    // now one file had a write error; equal error cells show that it is gone.
    again->fileErrors = {0, 0};
    poll({}, {again});
    EXPECT_EQ(files(pane)->rowCount(), 2);
    EXPECT_EQ(files(pane)->index(0, 3).data().toString(), files(pane)->index(1, 3).data().toString())
        << "the list follows the records that carry it again";
}

// Incoming rows are numbered differently from outgoing ones: 1 is the id, 2 the status, 3 the size
// and 5 the end time. The last error message is added to the status even when the transfer is
// stalled and not failed, and a single file is written as "1 file".
TEST_F(DetailsPanes, IncomingSummaryTexts)
{
    RecvTransferDetailsWidget pane;
    auto t = incoming("r1");
    t->status = monitor::Stalled;
    t->lastErrorMsg = "peer slow";
    t->size = 2048;
    t->filePaths = {"/in/a"};
    t->fileCount = 1;
    t->userData = {{"name", "Incoming"}};
    poll({}, {t});
    pane.showTransfer("r1");
    EXPECT_EQ(value(pane, 0), "Incoming");
    EXPECT_EQ(value(pane, 1), "r1");
    EXPECT_EQ(value(pane, 2), "stalled - peer slow");
    EXPECT_EQ(value(pane, 3), "2.00 K; 2,048 bytes; 1 file");
    EXPECT_EQ(value(pane, 5), "---");
}

TEST_F(DetailsPanes, TheLogFollowsNewEventsOnlyFromItsEnd)
{
    TransferDetailsWidget pane;
    // The window is kept low so that 200 rows can't fit and the scroll bar has a range to test.
    pane.resize(800, 400);
    pane.show();
    poll({outgoing("t1")});
    pane.showTransfer("t1");
    pane.findChild<QAbstractButton*>("logButton")->click();
    auto* view = pane.findChild<QTreeView*>("logView");
    QScrollBar* bar = view->verticalScrollBar();

    auto log = std::make_shared<monitor::EventLog>();
    // Each call copies the log before adding to it, because the previous one is shared with the
    // model. The old events stay at the front, so the model takes the copy as the same log grown
    // longer and inserts rows. A reset could lose the scroll position.
    const auto grow = [&log](int count) {
        log = std::make_shared<monitor::EventLog>(*log);
        for (int i = 0; i < count; ++i)
            log->events.push_back({uint64_t(log->events.size()) * 1000000, "transferUpdated", "<b>n</b>=1"});
        return log;
    };
    emit monitor().eventLogUpdate("t1", grow(200));
    QApplication::processEvents();
    view->scrollToBottom();
    QApplication::processEvents();
    ASSERT_TRUE(bar->isVisible());
    emit monitor().eventLogUpdate("t1", grow(50));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum()) << "at the end: the new events come into view";
    EXPECT_GT(view->columnWidth(1), 0);

    // A position well above the end stands for a user reading older events. After 200, 50 and 50
    // events the model must hold 300 rows without the view having moved.
    bar->setValue(10);
    emit monitor().eventLogUpdate("t1", grow(50));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 10) << "scrolled up: the position stays";
    EXPECT_EQ(view->model()->rowCount(), 300);
}
