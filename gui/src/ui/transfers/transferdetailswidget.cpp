/*
 * Shows one transfer in detail: summary, user data, files, event log and two graphs. showTransfer
 * selects the id, clears the old content, and asks the monitor for the file list and event log,
 * which arrive later through slots that drop answers for other ids. Summary and user data are
 * instead read from the monitor's current record at each update while the pane is visible.
 * mTransfer keeps the record last shown, so unchanged rows are not rewritten. releaseContent
 * empties the pane but remembers the id, and showEvent loads it again.
 */
#include "ui/transfers/transferdetailswidget.h"

#include "core/common/statushub.h"
#include "core/monitor/transfersmonitor.h"
#include "core/monitor/transferstatus.h"
#include "core/transfers/bottleneckname.h"
#include "core/transfers/eventlogmodel.h"
#include "core/transfers/fileslistfilter.h"
#include "core/transfers/fileslistmodel.h"
#include "core/transfers/transfergraphtexts.h"
#include "core/transfers/transferstatsmodel.h"
#include "core/transfers/userdatamodel.h"
#include "core/values/texts/bytesize.h"
#include "core/values/texts/formatduration.h"
#include "core/values/texts/ratetext.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/graph/graphwidget.h"
#include "ui/transfers/detailspanesetup.h"
#include "ui/transfers/eventitemdelegate.h"
#include "ui/transfers/transferstatsitemdelegate.h"
#include "widgets/src/application.h"
#include "widgets/src/contrast.h"
#include "widgets/src/throbber.h"

#include "ui_transferdetails.h"

#include <QButtonGroup>
#include <QScrollBar>
#include <QShowEvent>

using transfergraph::Marker;

namespace {

// The record the monitor publishes for an id; a default record when there is no monitor.
std::shared_ptr<monitor::Transfer> monitoredTransfer(const std::string& id)
{
    if (TransfersMonitor* monitor = TransfersMonitor::sSingleton.get())
        return monitor->transfer(id);
    return std::make_shared<monitor::Transfer>();
}

} // namespace

TransferDetailsWidget::TransferDetailsWidget(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TransferDetails>())
{
    ui->setupUi(this);
    setTabToolTips(*ui, true);
    styleFrames(*ui);
    mButtons = makeTabGroup(*ui, 4, this);
    // Opening a tab is the moment when log columns left unmeasured while hidden can be measured.
    connect(mButtons, &QButtonGroup::idClicked, this, [this] { resizeLogColumns(); });
    setupViews();
    setupCloseButton(*ui);
    connect(ui->closeButton, &QToolButton::clicked, this, &TransferDetailsWidget::closeBtnClicked);

    applyGraphStyle();
    // Theme changes are followed only under a zx::Application; under another application object
    // the style set above stays.
    if (auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance()))
        connect(app, &zx::Application::themeChanged, this, &TransferDetailsWidget::applyGraphStyle);
    ui->graphEmptyLabel->hide();
    updateGraphEmptyLabel();
    // Extra space is shared 3 to 1 in the graph splitter and 3 to 2 in the outer one.
    ui->graphSplitter->setStretchFactor(0, 3);
    ui->graphSplitter->setStretchFactor(1, 1);
    ui->splitter->setStretchFactor(0, 3);
    ui->splitter->setStretchFactor(1, 2);
    connect(ui->graph1, &GraphWidget::dataCopiedToClipboard, this,
            [this] { emit statusMessage(StatusMessage(tr("Graph data copied to clipboard."))); });
    // Comes after setupViews, because the slots connected here write to the models and the
    // throbber made there.
    connectMonitor();

    StatusHub::relay(this);
}

TransferDetailsWidget::~TransferDetailsWidget() = default;

void TransferDetailsWidget::setupViews()
{
    mStatsModel = new TransferStatsModel(this);
    setupStatsView(*ui, mStatsModel, new TransferStatsItemDelegate(this));
    mUserDataModel = new UserDataModel(this);
    setupDataView(*ui, mUserDataModel);
    mFilesModel = new FilesListModel(this);
    mFilesFilter = new FilesListFilter(this);
    setupFilesView(*ui, mFilesModel, mFilesFilter);

    mThrobber = new zx::Throbber(2, this);
    mThrobber->attachLabel(ui->filesThrobber);

    mEventLogModel = new EventLogModel(this);
    ui->logView->setUniformRowHeights(true);
    ui->logView->setProperty("compactStyle", true);
    ui->logView->setModel(mEventLogModel);
    ui->logView->setItemDelegate(new EventItemDelegate(this));
}

void TransferDetailsWidget::connectMonitor()
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    // Without a monitor the pane still works as a widget, but gets no updates, file lists or logs.
    if (!monitor)
        return;
    connect(monitor, &TransfersMonitor::transfersUpdate, this, &TransferDetailsWidget::onTransfersUpdate);
    connect(monitor, &TransfersMonitor::manifestFilesAvailable, this, &TransferDetailsWidget::onManifestFilesAvailable);
    connect(monitor, &TransfersMonitor::eventLogUpdate, this, &TransferDetailsWidget::onEventLogUpdate);
}

void TransferDetailsWidget::showTransfer(const std::string& id)
{
    // Cleared before the early return, so an explicit call, even with an empty or unchanged id,
    // cancels a pending reload by showEvent.
    mReleasedId.clear();
    if (id == mTransferId)
        return;
    mTransferId = id;
    ui->graph1->clear();
    ui->graph2->clear();
    ui->graphEmptyLabel->hide();
    ui->statsView->clearSelection();
    mFilesModel->setFiles({});
    mEventLogModel->setEventLog({});
    // An empty id stops here and leaves the files, log and graphs cleared. The summary and user
    // data rows are not touched by the clearing above.
    if (id.empty())
        return;

    const std::shared_ptr<monitor::Transfer> t = monitoredTransfer(id);
    ui->graph2Widget->setVisible(t->detailedRates());
    updateSummary();
    updateUserData(*t);
    // Page 1 with the throbber stands in until onManifestFilesAvailable switches to page 0. It is
    // set before the fetch, so that an answer delivered during that call would not be covered
    // again.
    ui->filesStack->setCurrentIndex(1);
    mThrobber->play();

    const std::shared_ptr<monitor::Transfer> again = monitoredTransfer(id);
    if (TransfersMonitor* monitor = TransfersMonitor::sSingleton.get()) {
        monitor->watchEventLog(*again);
        monitor->fetchManifestFiles(again);
    }
}

void TransferDetailsWidget::releaseContent()
{
    if (mTransferId.empty())
        return;
    // The id is copied and stored in mReleasedId only at the end, because showTransfer with an
    // empty id clears both members. Resetting mTransfer lets go of the old record and makes the
    // next updateSummary see a new id, so that all rows are written again.
    const std::string id = mTransferId;
    showTransfer(std::string());
    ui->graph1->releaseImages();
    ui->graph2->releaseImages();
    mThrobber->stop();
    mTransfer = std::make_shared<monitor::Transfer>();
    mReleasedId = id;
}

void TransferDetailsWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (mTransferId.empty() && !mReleasedId.empty()) {
        // showTransfer takes its id by reference and begins by clearing mReleasedId. Passing the
        // member itself would empty the argument before it is used, hence the copy.
        const std::string id = mReleasedId;
        showTransfer(id);
    }
}

void TransferDetailsWidget::updateUserData(const monitor::Transfer& t)
{
    mUserDataModel->setUserData(t.userData);
    resizeAllColumns(*ui->dataView);
}

void TransferDetailsWidget::updateSummary()
{
    if (mTransferId.empty())
        return;
    const std::shared_ptr<monitor::Transfer> t = monitoredTransfer(mTransferId);
    // A record without an id has nothing to show, so the rows keep their last values.
    if (t->transferId.empty())
        return;
    // Elapsed time is also compared on its own, so a record in which only the duration moved on
    // still refreshes the rows. Both flags must be worked out before mTransfer is replaced below,
    // or they would compare the record with itself.
    const bool unchanged = *t == *mTransfer && t->metrics.elapsedMs == mTransfer->metrics.elapsedMs;
    const bool idChanged = t->transferId != mTransfer->transferId;
    // The current record even when nothing shown changed: an older one may still hold a file
    // list that the monitor has replaced or let go.
    mTransfer = t;
    if (unchanged)
        return;

    // Id and size are written only when another transfer is shown; later updates of the same one
    // leave these two rows alone. The %L places group digits by locale: 1500000 bytes reads as
    // 1,500,000 in an English one.
    if (idChanged) {
        mStatsModel->setValue(TransferStatsModel::TransferIdRow, QString::fromStdString(t->transferId));
        mStatsModel->setValue(TransferStatsModel::SizeRow,
                              tr("%1; %L2 bytes; %L3 %4")
                                  .arg(ByteSize{t->totalBytes, 2}.toString())
                                  .arg(qulonglong(t->totalBytes))
                                  .arg(qulonglong(t->manifest.totalFiles))
                                  .arg(pluralize(qsizetype(t->manifest.totalFiles), tr("file"), QString())));
    }
    updateStatusRows(*t);
}

void TransferDetailsWidget::updateStatusRows(const monitor::Transfer& t)
{
    QString status = QString::fromStdString(statusName(t.status, t.errorMessage, false));
    if (t.status == monitor::Error)
        status += QStringLiteral(" - ") + QString::fromStdString(t.errorMessage);
    // Position 0 means not queued and adds nothing; position 3 appends its text in brackets after
    // the status.
    if (t.queuePosition != 0)
        status += QStringLiteral(" (%1)").arg(queuePositionText(t.queuePosition));

    // Both times follow the record: a start learnt later shows, and one never made reads as
    // unknown next to the end of a transfer that failed before it started.
    const QDateTime start = t.metrics.start;
    const QString startText = start.isValid() ? start.toString(Qt::TextDate) : QStringLiteral("---");
    const QDateTime end = t.metrics.end;
    const QString endText = end.isValid() ? end.toString(Qt::TextDate) : QStringLiteral("---");
    const QString target = formatBandwidth(zx::velmorant::SendRate(t.metrics.targetRate), 1);
    // This relies on the numeric order of the status codes: up to and including Error only the
    // target is shown, and codes above it show the measured throughput with the target behind it.
    const QString rate = t.status <= monitor::Error
        ? target
        : tr("%1; target: %2").arg(formatBandwidth(zx::velmorant::SendRate(t.transferThroughputRate), 1), target);
    // A negative percentage stands for no value and shows as a dash, while 0 is a real reading and
    // shows as 0.0%. A value of 2.34 becomes 2.3%.
    const double retransmit = t.metrics.retransmitPercent;
    const QString retransmitText = retransmit >= 0 ? QStringLiteral("%1%").arg(retransmit, 0, 'f', 1)
                                                   : QStringLiteral("—");

    // The transport in use wins over the requested one, which is shown only while the former is
    // empty and is marked as such. With neither, the dash stays.
    QString transport = QStringLiteral("—");
    if (!t.transport.empty())
        transport = QString::fromStdString(upperCaseOrDash(t.transport));
    else if (!t.requestedTransport.empty())
        transport = tr("%1 (requested; not connected yet)").arg(QString::fromStdString(upperCaseOrDash(t.requestedTransport)));

    QString connection = QStringLiteral("—");
    if (t.connectionPath == "reverse")
        connection = tr("Reverse dial (the receiver dialled back)");
    else if (t.connectionPath == "relay")
        connection = tr("Relayed (joined at a relay)");
    else if (!t.connectionPath.empty())
        connection = QString::fromStdString(connectionPathName(t.connectionPath));

    mStatsModel->setValue(TransferStatsModel::UrgencyRow, QString::fromStdString(t.urgency));
    mStatsModel->setValue(TransferStatsModel::RateRow, rate);
    mStatsModel->setValue(TransferStatsModel::NameRow, QString::fromStdString(t.name()));
    mStatsModel->setValue(TransferStatsModel::DescriptionRow, QString::fromStdString(t.description()));
    mStatsModel->setValue(TransferStatsModel::StatusRow, status);
    // The text cell also carries the numeric code, adjusted for cancellation, so it can be read
    // without parsing the text.
    mStatsModel->item(TransferStatsModel::StatusRow, 1)
        ->setData(statusWithCancellation(t.status, t.errorMessage), TransferStatsModel::StatusCodeRole);
    mStatsModel->setValue(TransferStatsModel::StartTimeRow, startText);
    mStatsModel->setValue(TransferStatsModel::EndTimeRow, endText);
    mStatsModel->setValue(TransferStatsModel::DurationRow, formatDuration(t.metrics.elapsedMs, 0, QString()));
    mStatsModel->setValue(TransferStatsModel::RetransmitRow, retransmitText);
    mStatsModel->setValue(TransferStatsModel::TransportRow, transport);
    mStatsModel->setValue(TransferStatsModel::ConnectionRow, connection);
}

void TransferDetailsWidget::onTransfersUpdate()
{
    // A hidden pane skips the work. Since updates read the monitor's current record instead of a
    // difference, the first one after it becomes visible catches up.
    if (!isVisible() || mTransferId.empty())
        return;
    const std::shared_ptr<monitor::Transfer> t = monitoredTransfer(mTransferId);
    updateSummary();
    updateUserData(*t);
}

void TransferDetailsWidget::onManifestFilesAvailable(const std::string& transferId, const std::string&,
                                                     monitor::ManifestFilesRef files)
{
    // A list requested for a transfer shown earlier may arrive after the selection has moved on;
    // it must not replace the present one's files or stop its throbber.
    if (transferId != mTransferId)
        return;
    mThrobber->stop();
    ui->filesStack->setCurrentIndex(0);
    mFilesModel->setFiles(std::move(files));
    resizeAllColumns(*ui->filesView);
}

void TransferDetailsWidget::onEventLogUpdate(const std::string& transferId, monitor::EventLogRef eventLog)
{
    // The graph functions below dereference the log without a check, so an empty reference has to
    // be turned away here.
    if (transferId != mTransferId || !eventLog)
        return;
    QScrollBar* bar = ui->logView->verticalScrollBar();
    // Sampled before the new log goes in, because that changes the scroll range. A log short
    // enough to need no bar has value and maximum equal as well, so the visibility test keeps it
    // from counting as scrolled to the end. A reader who has scrolled up keeps the position.
    const bool atEnd = bar->isVisible() && bar->value() == bar->maximum();
    mEventLogModel->setEventLog(eventLog);
    setWidgetGraph1Data(ui->graph1, transferId, eventLog);
    setWidgetGraph2Data(ui->graph2, eventLog);
    // Marked stale first, so that a log which is not visible keeps the mark until its tab is
    // opened.
    mLogColumnsStale = true;
    resizeLogColumns();
    if (atEnd)
        ui->logView->scrollToBottom();
}

// Measuring the columns reads the cells of up to a thousand rows, so a log that is not on
// screen is measured when its tab is opened.
void TransferDetailsWidget::resizeLogColumns()
{
    if (!mLogColumnsStale || !ui->logView->isVisible())
        return;
    ui->logView->resizeColumnToContents(0);
    ui->logView->resizeColumnToContents(1);
    mLogColumnsStale = false;
}

void TransferDetailsWidget::applyGraphStyle()
{
    // Indexed by bottleneck code, 0 to 9, in step with the names filled in below. Entry 2 is a
    // placeholder that takes its colour from the theme on each call, and it is the one code given
    // no name.
    static const std::vector<QColor> kFlagColours = {
        QColor("#5F6368"), QColor("#3C4043"), QColor(), QColor("#4A8CF7"), QColor("#49C6F4"),
        QColor("#8A6EE0"), QColor("#8D98A7"), QColor("#E3DB44"), QColor("#DC6E18"), QColor("#D14B4B")};
    GraphWidget::Style style = ui->graph1->graphStyle();
    style.flagColours = kFlagColours;
    style.flagColours[2] = AppTheme::color("chart_full_speed");
    style.flagNames.clear();
    for (int code = 0; code < 10; ++code)
        style.flagNames.push_back(code == 2 ? QString() : bottleneckName(code));
    // The axes' labels are text: drawn in shades of their colours that read on the pane.
    const auto readable = [](const QColor& colour) {
        // The colour is adjusted against the window background first and the result then against
        // the base colour, so the second adjustment has the last word.
        const QPalette& palette = AppTheme::palette;
        return contrast::readableOn(contrast::readableOn(colour, palette.color(QPalette::Window)),
                                    palette.color(QPalette::Base));
    };
    style.timeAxis = readable(AppTheme::color("border"));
    style.grid = AppTheme::color("detail_axis");
    style.leftAxis = style.rightAxis = readable(style.grid);
    style.hoverLine = AppTheme::color("ui_4");
    style.markerLabelBackground = AppTheme::color("sunken");
    style.markerLabelText = AppTheme::color("cell_text");
    ui->graph1->setStyle(style);
    ui->graph1->update();
    ui->graph1Legend->setText(transfergraph::legendBlock(style.seriesColours[2], tr("throughput (Mbit/s)")));
    ui->graph1Legend->setToolTip(toolTipText(76));

    // The style is a copy already handed to graph1, so changing series 0 and 1 now affects only
    // graph2. Those are the series numbers setWidgetGraph2Data uses for file read and net send.
    style.seriesColours[0] = QColor("#E3DB44");
    style.seriesColours[1] = AppTheme::color("chart_loss");
    ui->graph2->setStyle(style);
    ui->graph2->update();
    const QString nbsp = QStringLiteral("&nbsp;&nbsp;");
    ui->graph2Legend->setText(transfergraph::legendLine(style.seriesColours[0], tr(" file read (Mbit/s)")) + nbsp
                              + transfergraph::legendLine(style.seriesColours[1], tr(" net send (Mbit/s)")) + nbsp);
    ui->graph2Legend->setToolTip(toolTipText(77));
    updateGraphEmptyLabel();
}

void TransferDetailsWidget::updateGraphEmptyLabel()
{
    QString text;
    switch (mGraphWait) {
    case GraphWait::Start:
        text = tr("The chart starts when the transfer starts.");
        break;
    case GraphWait::Samples:
        text = tr("The transfer runs; the chart starts with the server's first progress report.");
        break;
    case GraphWait::None:
        text = tr("No graph data is available for this transfer.");
        break;
    }
    // The colour is written into the label's text, so a theme change has to build the text again;
    // applyGraphStyle therefore calls this at its end.
    ui->graphEmptyLabel->setText(
        QStringLiteral("<span style='color:%1'>%2</span>").arg(AppTheme::color("detail_label").name(), text));
}

void TransferDetailsWidget::setWidgetGraph1Data(GraphWidget* graph, const std::string& transferId,
                                                const monitor::EventLogRef& log)
{
    // The label, its wait state and the legend belong to the pane's own graph1 and are updated
    // only for it; another graph passed in gets just the series, axes and markers.
    const bool empty = log->bytesTransferred.display.empty();
    if (graph == ui->graph1) {
        // A transfer that already runs is not waiting to start, whatever its log holds so far.
        const std::shared_ptr<monitor::Transfer> t = monitoredTransfer(transferId);
        GraphWait wait = GraphWait::None;
        // For an empty log of an unfinished transfer, an unset start time with 0 bytes
        // acknowledged gives Start. With 4096 bytes acknowledged, or a start time, it gives
        // Samples. Once the end time is set it stays None, whose text says that there is no data.
        if (empty && t->endTime == kUnsetTime)
            wait = t->startTime == kUnsetTime && t->bytesAcked == 0 ? GraphWait::Start : GraphWait::Samples;
        if (wait != mGraphWait) {
            mGraphWait = wait;
            updateGraphEmptyLabel();
        }
        ui->graphEmptyLabel->setVisible(empty);
    }
    // The label is already up to date at this point; the drawing below needs samples.
    if (empty)
        return;

    // One top value serves the throughput, the rate cap and the right axis, so both lines can be
    // read against the same labels.
    const double top = transfergraph::throughputTop(*log);
    const int precision = transfergraph::throughputLabelPrecision(top);
    graph->setData(2, GraphWidget::RightAxis, transfergraph::finiteSeries(log->throughput.display), {0.0, top},
                   transfergraph::rateText);
    graph->setSeriesMode(2, 1);
    graph->update();

    const graph::DataSet packetLoss = transfergraph::finiteSeries(log->packetLoss.display);
    // The test for an empty series comes before maxY is read. A loss that stays at 0 is not drawn,
    // and the left axis is then hidden along with it.
    const bool packetLossShown = !packetLoss.empty() && packetLoss.maxY > 0.0;
    if (packetLossShown)
        graph->setData(4, GraphWidget::LeftAxis, packetLoss, {0.0, 100.0}, transfergraph::packetLossText);
    const graph::DataSet rateCap = transfergraph::finiteSeries(log->rateCap.display);
    const bool rateCapShown = !rateCap.empty();
    if (rateCapShown)
        graph->setData(5, GraphWidget::RightAxis, rateCap, {0.0, top}, transfergraph::rateText);

    if (graph == ui->graph1)
        setGraph1Legend(*graph, *log, packetLossShown, rateCapShown);

    graph->setAxisTitle(GraphWidget::LeftAxis, QStringLiteral("%"));
    graph->setAxisTitle(GraphWidget::RightAxis, QStringLiteral("Mbit/s"));
    graph->setLeftAxisVisible(packetLossShown);
    if (packetLossShown)
        graph->setAxisLabels(GraphWidget::LeftAxis, {0.0, 100.0}, {}, 1.0);
    // The lambda captures the precision by value, because the graph may call it after this
    // function has returned. The factor 1e-6 goes with the Mbit/s title: 250000000 times it is
    // 250. The percent axis uses 1.0 instead.
    graph->setAxisLabels(GraphWidget::RightAxis, {0.0, top},
                         [precision](double v) { return transfergraph::axisLabelText(v, precision); }, 1e-6);

    // Worked out after the setData calls, since the graph's own data range is one of its inputs.
    // The markers that follow read that range too.
    const auto [xmin, xmax] = transfergraph::withMinimumSpan(transfergraph::shownXRange(*log, graph->dataXRange()));
    graph->setXRange(xmin, xmax);
    setGraph1Markers(*graph, *log);
}

void TransferDetailsWidget::setGraph1Legend(const GraphWidget& graph, const monitor::EventLog& log,
                                            bool packetLossShown, bool rateCapShown)
{
    const GraphWidget::Style style = graph.graphStyle();
    // The indices 2, 4 and 5 are the series numbers that setWidgetGraph1Data gives to throughput,
    // packet loss and rate cap. They must change together, or the legend would name the wrong
    // colours.
    const transfergraph::LegendColours colours{style.flagColours, style.seriesColours[2], style.seriesColours[4],
                                               style.seriesColours[5]};
    ui->graph1Legend->setText(transfergraph::throughputLegend(log, colours, packetLossShown, rateCapShown));
}

void TransferDetailsWidget::setGraph1Markers(GraphWidget& graph, const monitor::EventLog& log)
{
    const GraphWidget::Style style = graph.graphStyle();
    const transfergraph::MarkerColours colours{style.flagColours, style.seriesColours[2],
                                               AppTheme::color("detail_label"), AppTheme::color("detail_axis")};
    // The markers are computed as plain transfergraph values, limited by the right end of the
    // data, and copied into the graph's own type. setMarkers receives the whole list, not
    // additions to an earlier one.
    std::vector<GraphWidget::Marker> markers;
    for (const Marker& m : transfergraph::graphMarkers(log, colours, graph.dataXRange().second))
        markers.push_back({m.x, m.text, m.colour});
    graph.setMarkers(std::move(markers));
    graph.update();
}

void TransferDetailsWidget::setWidgetGraph2Data(GraphWidget* graph, const monitor::EventLogRef& log)
{
    if (log->fileRead.display.empty())
        return;
    const graph::DataSet fileRead = transfergraph::finiteSeries(log->fileRead.display);
    const graph::DataSet netSend = transfergraph::finiteSeries(log->netSend.display);
    // A log with samples can still give an empty series once finiteSeries has run; the maximum
    // then falls back to 0.0 instead of being read from the empty set.
    const double fileReadMax = fileRead.empty() ? 0.0 : fileRead.maxY;
    const double netSendMax = netSend.empty() ? 0.0 : netSend.maxY;
    // Each series is scaled to its own axis, although both axes are in Mbit/s. Points at the same
    // height can therefore mean different rates, and the label precision is chosen per side.
    const double leftTop = transfergraph::rateAxisTop(fileReadMax);
    const double rightTop = transfergraph::rateAxisTop(netSendMax);
    const int leftPrecision = transfergraph::rateAxisPrecision(fileReadMax);
    const int rightPrecision = transfergraph::rateAxisPrecision(netSendMax);

    graph->setData(0, GraphWidget::LeftAxis, fileRead, {0.0, leftTop}, transfergraph::rateText);
    graph->setData(1, GraphWidget::RightAxis, netSend, {0.0, rightTop}, transfergraph::rateText);
    graph->setAxisTitle(GraphWidget::LeftAxis, QStringLiteral("Mbit/s"));
    graph->setAxisTitle(GraphWidget::RightAxis, QStringLiteral("Mbit/s"));
    graph->setAxisLabels(GraphWidget::LeftAxis, {0.0, leftTop},
                         [leftPrecision](double v) { return transfergraph::axisLabelText(v, leftPrecision); }, 1e-6);
    graph->setAxisLabels(GraphWidget::RightAxis, {0.0, rightTop},
                         [rightPrecision](double v) { return transfergraph::axisLabelText(v, rightPrecision); }, 1e-6);
    const auto [xmin, xmax] = transfergraph::withMinimumSpan(graph->dataXRange());
    graph->setXRange(xmin, xmax);
}
