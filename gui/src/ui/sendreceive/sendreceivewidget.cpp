/*
 * Puts two Location panels side by side and wires them to the jobs that start, test, link and
 * watch transfers. In a drop or a test, the panel that signals is the receiver and the other one
 * the sender. The jobs hear the panels, the transfers monitor and the sync folder scheduler, and
 * report back through the page's own signals. Construction runs from form and starts through
 * splitter and panels to jobs and connections, either at once or in steps driven by the owner. The
 * jobs other than the starts exist only after completeBuild, so the calls that forward to them
 * need it first.
 */
#include "ui/sendreceive/sendreceivewidget.h"

#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/watchfolders/syncfolderscheduler.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "ui/sendreceive/links/sendreceivelinks.h"
#include "ui/sendreceive/start/dropstarts.h"
#include "ui/sendreceive/start/transferstarts.h"
#include "ui/sendreceive/testtransfer/testtransfers.h"
#include "ui/sendreceive/watchlegs/watchfolderlegs.h"
#include "widgets/src/apptheme.h"

#include "ui_sendreceivewidget.h"

#include <QSettings>
#include <QSplitter>

namespace {

// Shared by readSettings and, through startTransferImmediatelyKey, by the code that saves the
// setting, so both sides use the same key.
const char kStartImmediatelyKey[] = "sendReceive/startTransferImmediately";

} // namespace

SendReceiveWidget::SendReceiveWidget(QWidget* parent, Build build)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SendReceiveWidget>())
{
    setupForm();
    // Needs the queue button from setupForm, and has to exist before setupJobs, which gives it to
    // each of the jobs.
    mStarts = new TransferStarts(ui->queueButton, this);
    setupSplitter();
    // For any other build mode the owner must call these three itself, in this order; until then
    // there are no panels.
    if (build == Build::Whole) {
        makeLeftPanel();
        makeRightPanel();
        completeBuild();
    }
}

void SendReceiveWidget::makeLeftPanel()
{
    mLeftPanel = new LocationPanel(this);
    // Index 0 keeps this panel on the left whatever the splitter already holds.
    mSplitter->insertWidget(0, mLeftPanel->contentWidget());
}

void SendReceiveWidget::makeRightPanel()
{
    mRightPanel = new LocationPanel(this);
    mSplitter->addWidget(mRightPanel->contentWidget());
}

void SendReceiveWidget::completeBuild()
{
    // The jobs come first because connectSignals uses them as receivers and senders.
    setupJobs();
    connectSignals();
}

// The kept and queued starts go first: their requests are stopped by their deleters while the
// panels they point at still exist.
SendReceiveWidget::~SendReceiveWidget()
{
    // The drops hold a pointer to the starts, so they are deleted before them. Left to Qt's parent
    // cleanup, both would go only in the base class destructor, after the page's own members.
    delete mDrops;
    delete mStarts;
}

QToolButton* SendReceiveWidget::queueButton() const
{
    return ui->queueButton;
}

void SendReceiveWidget::setupForm()
{
    ui->setupUi(this);
    AppTheme::applyStyleSheet(ui->headerFrame,
                              QStringLiteral("#headerFrame { padding: 0px; border: none; background-color: $UI_6; }"));
    setContentsMargins(0, 0, 0, 0);

    ui->diagnosisButton->setThemedIcon(tr("Diagnosis"), QStringLiteral(":/application/diagnostic"), 24);
    ui->diagnosisButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui->diagnosisButton->setToolTip(tr("Diagnosis"));

    ui->queueButton->setLabelAndIcon(tr("Pending item"), QStringLiteral(":/application/pending"));
    ui->queueButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ui->queueButton->setToolTip(tr("View pending files for transfer"));
    // Nothing is pending in a new page, so there is nothing for the button to reopen.
    ui->queueButton->setEnabled(false);
}

// The panels' content goes in as each panel is made.
void SendReceiveWidget::setupSplitter()
{
    mSplitter = new QSplitter(this);
    mSplitter->setContentsMargins(0, 0, 0, 0);
    mSplitter->setOrientation(Qt::Horizontal);
    // Keeps the user from dragging a panel down to zero width.
    mSplitter->setChildrenCollapsible(false);
    ui->verticalLayout->addWidget(mSplitter);
}

void SendReceiveWidget::setupJobs()
{
    // The tests take the panel pointers as they are now, so both panels must have been made.
    mDrops = new DropStarts(mStarts, ui->skipCheckBox, this);
    mTestTransfers = new TestTransfers(mStarts, mLeftPanel, mRightPanel, ui->diagnosisButton, this);
    mLinks = new SendReceiveLinks(mStarts, this);
    mWatchLegs = new WatchFolderLegs(mStarts, this);
}

void SendReceiveWidget::connectSignals()
{
    mLeftPanel->connectSignals();
    mRightPanel->connectSignals();
    // Wired once in each direction, so that either panel can be the receiver with the other as its
    // sender.
    connectPanel(mLeftPanel, mRightPanel);
    connectPanel(mRightPanel, mLeftPanel);
    connect(ui->queueButton, &QToolButton::clicked, mDrops, &DropStarts::reopenPendingTransfer);
    connect(ui->diagnosisButton, &QToolButton::clicked, mTestTransfers, &TestTransfers::showMenu);
    connectJobs();
    connectMonitor();
    connectScheduler();
    // The page also works without a model; it then just gets no requests to select a Location.
    if (LocationModel* model = LocationModel::sSingleton)
        connect(model, &LocationModel::selectPanelLocation, this, &SendReceiveWidget::onSelectPanelLocation);
    StatusHub::relay(this);
}

// The jobs report through the page's signals.
void SendReceiveWidget::connectJobs()
{
    connect(mStarts, &TransferStarts::startFailed, mTestTransfers, &TestTransfers::onStartFailed);
    // Test files go before a leg records its end; the entry is forgotten after both.
    connect(mStarts, &TransferStarts::transferEnded, mTestTransfers,
            [this](const zx::velmorant::TransferId& id, const TransferRequestParamsPtr& entry) {
                mTestTransfers->onTransferEnded(id, entry);
            });
    connect(mStarts, &TransferStarts::transferEnded, mWatchLegs,
            [this](const zx::velmorant::TransferId&, const TransferRequestParamsPtr& entry, monitor::Status status,
                   const Location::ID& sendLocationId) {
                mWatchLegs->onTransferEnded(entry, status, sendLocationId);
            });
    connect(mWatchLegs, &WatchFolderLegs::watchfolderTransferFinished, this,
            &SendReceiveWidget::watchfolderTransferFinished);
    connect(mLinks, &SendReceiveLinks::sharedLinkCreated, this, &SendReceiveWidget::sharedLinkCreated);
    connect(mLinks, &SendReceiveLinks::refreshViews, this, &SendReceiveWidget::refreshLocationViews);
    connect(mStarts, &TransferStarts::statusMessage, this, &SendReceiveWidget::statusMessage);
    connect(mStarts, &TransferStarts::statusWarning, this, &SendReceiveWidget::statusWarning);
    connect(mStarts, &TransferStarts::statusError, this, &SendReceiveWidget::statusError);
    connect(mDrops, &DropStarts::statusMessage, this, &SendReceiveWidget::statusMessage);
    connect(mDrops, &DropStarts::statusWarning, this, &SendReceiveWidget::statusWarning);
    connect(mTestTransfers, &TestTransfers::statusWarning, this, &SendReceiveWidget::statusWarning);
    connect(mLinks, &SendReceiveLinks::statusMessage, this, &SendReceiveWidget::statusMessage);
    connect(mLinks, &SendReceiveLinks::statusWarning, this, &SendReceiveWidget::statusWarning);
    connect(mLinks, &SendReceiveLinks::statusError, this, &SendReceiveWidget::statusError);
}

void SendReceiveWidget::connectMonitor()
{
    // Without a monitor the page is still usable, but arrivals, ends and suspensions of transfers
    // do not reach the jobs.
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor)
        return;
    connect(monitor, &TransfersMonitor::newPendingTransferArrival, mStarts, &TransferStarts::onTransferArrival);
    // Passes the id alone, so the further parameters of onTransferArrival keep their defaults; for
    // pending arrivals the signal is connected directly.
    connect(monitor, &TransfersMonitor::newTransferArrival, mStarts,
            [this](const zx::velmorant::TransferId& id) { mStarts->onTransferArrival(id); });
    // On each update the queue reports are brought up to date before cancelled tests are cleaned
    // up.
    connect(monitor, &TransfersMonitor::transfersUpdate, mStarts, &TransferStarts::updateQueueReports);
    connect(monitor, &TransfersMonitor::transfersUpdate, mTestTransfers, &TestTransfers::cleanUpCancelledTests);
    connect(monitor, &TransfersMonitor::transferFinished, mStarts, &TransferStarts::onTransferFinished);
    connect(monitor, &TransfersMonitor::transferSuspended, mWatchLegs, &WatchFolderLegs::onLegSuspended);
    connect(monitor, &TransfersMonitor::transferResumed, mWatchLegs, &WatchFolderLegs::onLegResumed);
    // Cancelling and deleting both count as the leg having stopped, so onLegStopped can be called
    // for each of the two events.
    connect(monitor, &TransfersMonitor::transferCanceled, mWatchLegs, &WatchFolderLegs::onLegStopped);
    connect(monitor, &TransfersMonitor::transferDeleted, mWatchLegs, &WatchFolderLegs::onLegStopped);
}

void SendReceiveWidget::connectScheduler()
{
    // Queued: the scheduler asks from its own thread.
    if (SyncFolderScheduler* scheduler = SyncFolderScheduler::sSingleton)
        connect(scheduler, &SyncFolderScheduler::watchFolderSyncStart, mWatchLegs,
                &WatchFolderLegs::requestWatchFolderTransfer, Qt::QueuedConnection);
}

void SendReceiveWidget::connectPanel(LocationPanel* panel, LocationPanel* other)
{
    // A drop onto a folder of one panel starts a transfer from the other panel's Location.
    connect(panel, &LocationPanel::pathsDropped, this,
            [this, panel, other](const QList<FilesData>& paths, const QString& logicalRootPath,
                                 Qt::KeyboardModifiers modifiers) {
                // Both Locations are read at the moment of the drop, not when the panels were
                // connected. For a drop on the right panel, the left panel's current Location is
                // the source and the right panel's the destination.
                startTransfer(panel, other->locationSelector()->currentLocationId(),
                              panel->locationSelector()->currentLocationId(), paths,
                              boost::filesystem::path(logicalRootPath.toStdWString()), modifiers);
            });
    mLinks->connectPanel(panel);
    connect(panel, &LocationPanel::locationSelectionChanged, this, &SendReceiveWidget::onLocationChanged);
    connect(panel, &LocationPanel::locationConnectionChanged, this, &SendReceiveWidget::onLocationConnectionChanged);
    // A panel asks for a test into one of its own folders: the other panel sends.
    connect(panel, &LocationPanel::testTransferRequested, this, [this, panel, other](const zx::velmorant::RemotePath& path) {
        mTestTransfers->startTestTransfer(other, panel, path);
    });
}

void SendReceiveWidget::readSettings()
{
    QSettings settings;
    // On a first run there is no saved state, and the splitter keeps its default sizes.
    if (settings.contains(QStringLiteral("panelSplitter")))
        mSplitter->restoreState(settings.value(QStringLiteral("panelSplitter")).toByteArray());
    // The panels are restored before the checks below, which look at what the right panel's
    // selector shows afterwards.
    mLeftPanel->restoreState(settings, QStringLiteral("left"));
    mRightPanel->restoreState(settings, QStringLiteral("right"));
    // The right panel invites to add a Location unless it came back to one of its own.
    const QString rememberedRight = settings.value(QStringLiteral("right.sendReceivePanel/currentLocation")).toString();
    // Compares the selector's text with the saved name. If "Studio" was saved and is shown again,
    // the panel stays as it is. If "Studio" is gone and the panel fell back to the Local Location,
    // the empty page is shown. If nothing was saved but a remote Location is selected, it stays
    // too.
    const bool remembered =
        !rememberedRight.isEmpty() && mRightPanel->locationSelector()->currentText() == rememberedRight;
    const Location::ID right = mRightPanel->locationSelector()->currentLocationId();
    if (!remembered && (right.isNull() || Location::isLocalId(right)))
        mRightPanel->showEmptyPage();
    // Off unless a saved value says otherwise.
    setStartImmediately(settings.value(QLatin1String(kStartImmediatelyKey), false).toBool());
}

bool SendReceiveWidget::startImmediately() const
{
    // The drops hold this setting; the page keeps no copy that could differ from it.
    return mDrops->startImmediately();
}

void SendReceiveWidget::setStartImmediately(bool on)
{
    mDrops->setStartImmediately(on);
}

QAnyStringView SendReceiveWidget::startTransferImmediatelyKey()
{
    // The view points at the static key text and owns nothing, so it stays valid for the whole
    // run.
    return QAnyStringView(kStartImmediatelyKey);
}

// Left panel first, without null ids and without repeats: two panels on the same Location give one
// entry.
QList<Location::ID> SendReceiveWidget::panelLocations() const
{
    QList<Location::ID> ids;
    for (const LocationPanel* panel : {mLeftPanel, mRightPanel}) {
        const Location::ID id = panel->locationSelector()->currentLocationId();
        if (!id.isNull() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

// Refreshes each panel that shows the given Location. With includeLocal, a panel on the Local
// Location is refreshed as well, so with local on the left and the given id on the right both are.
void SendReceiveWidget::refreshLocationViews(const Location::ID& id, bool includeLocal)
{
    for (LocationPanel* panel : {mLeftPanel, mRightPanel}) {
        const Location::ID shown = panel->locationSelector()->currentLocationId();
        if (shown == id || (includeLocal && Location::isLocalId(shown)))
            panel->browser()->refresh();
    }
}

// A pending drop and the chosen files belong to the earlier pair of Locations, so both panels are
// cleared even if only one has changed.
void SendReceiveWidget::onLocationChanged()
{
    mDrops->clearPending();
    mLeftPanel->clearFiles();
    mRightPanel->clearFiles();
}

void SendReceiveWidget::onLocationConnectionChanged(Connection connection, const Location::ID& id)
{
    // A connection change clears the panels only if one of them shows that Location, but the
    // signal is passed on in either case.
    if (mLeftPanel->locationSelector()->currentLocationId() == id
        || mRightPanel->locationSelector()->currentLocationId() == id)
        onLocationChanged();
    emit locationConnectionChanged(connection, id);
}

void SendReceiveWidget::onSelectPanelLocation(int pos, const Location::ID& id, int mode, bool newLocation)
{
    // Position 0 is the left panel; any other value means the right one.
    LocationPanel* panel = pos == 0 ? mLeftPanel : mRightPanel;
    // Set before the selection changes, so the flag already holds when the panel reacts to the new
    // Location.
    panel->setNewLocationPending(newLocation);
    panel->locationSelector()->setCurrentLocationId(id);
    // Other modes select the Location without asking for a connection check.
    if (mode == 1)
        panel->checkConnection(id, true);
}

void SendReceiveWidget::startTransfer(LocationPanel* receivingPanel, const Location::ID& source,
                                      const Location::ID& destination, const QList<FilesData>& items,
                                      const boost::filesystem::path& destinationFolder,
                                      Qt::KeyboardModifiers modifiers)
{
    // The receiving panel goes along with the two ids because both panels may show the same
    // Location, and the ids alone would not tell them apart.
    mDrops->startTransfer(receivingPanel, source, destination, items, destinationFolder, modifiers);
}

void SendReceiveWidget::resendTransfer(const std::shared_ptr<monitor::Transfer>& transfer)
{
    mDrops->resendTransfer(transfer);
}

bool SendReceiveWidget::downloadSharedFiles()
{
    // True when a download was handed over to start, false when the dialog was dismissed or the
    // link refused.
    return mLinks->downloadSharedFiles();
}
