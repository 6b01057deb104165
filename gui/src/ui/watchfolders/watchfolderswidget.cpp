#include "ui/watchfolders/watchfolderswidget.h"

#include "arch/Logger.h"
#include "core/common/seam.h"
#include "core/common/statushub.h"
#include "core/values/tokenmask.h"
#include "core/locations/locationmodel.h"
#include "core/serverconfig/serverconfigrequest.h"
#include "core/watchfolders/syncfolderscheduler.h"
#include "core/watchfolders/watchfolderitem.h"
#include "core/watchfolders/watchfoldersfilter.h"
#include "core/watchfolders/watchfoldersmodel.h"
#include "core/watchfolders/watchfolderstore.h"
#include "core/watchfolders/watchfolderstorewriter.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/pagehost.h"
#include "ui/common/userquestions.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/watchfolders/watchfolderautomationdialog.h"
#include "ui/watchfolders/watchfolderitemdelegate.h"
#include "ui/watchfolders/watchfolderstreeview.h"
#include "ui_watchfolderswidget.h"
#include "widgets/src/apptheme.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kBusyWaitMs = 200;
constexpr int kBusyWaits = 3;

// The Local Location as the list holds it (its port and login), or as the embedded server
// describes it when the list has none.
Location localLocation()
{
    if (LocationModel* model = LocationModel::sSingleton) {
        if (const Location* local = model->findById(Location::sLocalId))
            return *local;
    }
    return Location::makeLocal();
}

const Location* findLocation(const Location::ID& id)
{
    return LocationModel::sSingleton ? LocationModel::sSingleton->findById(id) : nullptr;
}

QDateTime expiryOf(const WatchFolderEntry& entry)
{
    return entry.duration == 0 ? QDateTime() : entry.createTime.addSecs(entry.duration);
}

int enabledCell(const WatchFolderEntry& entry)
{
    if (entry.enabled)
        return 1;
    return entry.retryTimer && entry.retryTimer->isActive() ? 2 : 0;
}

WatchFolderMutableProperties mutableProperties(const WatchFolderEntry& e)
{
    WatchFolderMutableProperties p;
    p.direction = e.direction;
    p.duration = e.duration;
    p.description = e.description;
    p.interval = e.interval;
    p.enabled = e.enabled;
    p.ignoreSentFiles = e.ignoreSentFiles;
    p.propagateSrcDeletion = e.propagateSrcDeletion;
    p.includePattern = e.includePattern;
    p.excludePattern = e.excludePattern;
    p.intervalStr = e.intervalStr;
    p.durationStr = e.durationStr;
    p.transferFilesIndividually = e.transferFilesIndividually;
    p.urgency = e.urgency;
    p.startImmediately = e.startImmediately;
    return p;
}

void restoreProperties(WatchFolderEntry& e, const WatchFolderMutableProperties& p)
{
    e.direction = p.direction;
    e.duration = p.duration;
    e.description = p.description;
    e.interval = p.interval;
    e.enabled = p.enabled;
    e.ignoreSentFiles = p.ignoreSentFiles;
    e.propagateSrcDeletion = p.propagateSrcDeletion;
    e.includePattern = p.includePattern;
    e.excludePattern = p.excludePattern;
    e.intervalStr = p.intervalStr;
    e.durationStr = p.durationStr;
    e.transferFilesIndividually = p.transferFilesIndividually;
    e.urgency = p.urgency;
    e.startImmediately = p.startImmediately;
}

// A registration the server no longer holds is as good as an unregistered one.
bool alreadyUnregistered(const QString& message)
{
    return message.contains(QStringLiteral("No such sync folder registration."));
}

} // namespace

WatchFoldersWidget::WatchFoldersWidget(QWidget* parent)
    : QWidget(parent)
    , mUi(std::make_unique<Ui::WatchFoldersWidget>())
    , mStoreWriter(std::make_unique<WatchFolderStoreWriter>())
    , mHost(PageHost::of(this))
{
    buildForm();
    createList();
    startServerConfigRequest();
    loadWatchFolders();
    connectSignals();
    StatusHub::relay(this);
}

WatchFoldersWidget::~WatchFoldersWidget()
{
    if (mServerConfigRequest)
        mServerConfigRequest->stop();
}

void WatchFoldersWidget::buildForm()
{
    mUi->setupUi(this);
    AppTheme::applyStyleSheet(mUi->headerFrame,
                              QStringLiteral("#headerFrame { padding: 0px; border: none; background-color: $UI_6; }"));
    mUi->refreshButton->setThemedIcon(tr("Refresh"), QStringLiteral(":/zx/svg/refresh"), 24);
    mUi->refreshButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mUi->refreshButton->setToolTip(tr("Refresh Watch Folders"));
    mRefreshNeeded = true;
}

void WatchFoldersWidget::createList()
{
    mModel = new WatchFoldersModel(this);
    mFilter = new WatchFoldersFilter(this);
    mFilter->setSourceModel(mModel);
    mView = new WatchFoldersTreeView(this);
    mView->setObjectName(QStringLiteral("watchFoldersView"));
    mView->setItemDelegate(new WatchFolderItemDelegate(mView));
    mView->setModel(mFilter);
    mView->updateShortcuts();
    mUi->verticalLayout->addWidget(mView);
    mUi->typeComboBox->addItem(tr("All"), WatchFoldersFilter::AllDirections);
    mUi->typeComboBox->addItem(tr("Download"), 0);
    mUi->typeComboBox->addItem(tr("Upload"), 1);
    mUi->typeComboBox->setCurrentIndex(0);
}

void WatchFoldersWidget::startServerConfigRequest()
{
    const Location local = localLocation();
    mServerConfigRequest = new ServerConfigRequest(local.mAddress.toStdString(), local.mApiControlPort, local.mLogin,
                                                   local.hostIdentityForCheck(), local.certificateCheck());
    connect(mServerConfigRequest, &ServerConfigRequest::watchFolderAdded, this, &WatchFoldersWidget::onWatchFolderAdded,
            Qt::QueuedConnection);
    // Cleared when the request deletes itself after its thread ended.
    connect(mServerConfigRequest, &QObject::destroyed, this, [this] { mServerConfigRequest = nullptr; });
    mServerConfigRequest->start(QThread::InheritPriority);
}

void WatchFoldersWidget::connectSignals()
{
    connect(mServerConfigRequest, &ServerConfigRequest::watchFolderDeleted, this,
            &WatchFoldersWidget::onWatchFolderDeleted, Qt::QueuedConnection);
    connectScheduler();
    connectSendReceive();
    if (LocationModel* locations = LocationModel::sSingleton) {
        connect(locations, &LocationModel::locationDeleted, this, &WatchFoldersWidget::onLocationDeleted);
        connect(locations, &LocationModel::syncFoldersReset, this, &WatchFoldersWidget::onSyncFoldersReset);
    }
    connect(mView, &QTreeView::expanded, this, &WatchFoldersWidget::onItemExpanded);
    connect(mView, &QTreeView::collapsed, this, &WatchFoldersWidget::onItemCollapsed);
    connect(mView, &QAbstractItemView::doubleClicked, this, &WatchFoldersWidget::editEntryAt);
    connect(mView, &WatchFoldersTreeView::requestUpdateSelected, this, &WatchFoldersWidget::editSelected);
    connect(mView, &WatchFoldersTreeView::requestDeleteSelected, this, &WatchFoldersWidget::deleteSelected);
    connect(mView, &WatchFoldersTreeView::requestRefresh, this, &WatchFoldersWidget::refreshView);
    connect(mUi->refreshButton, &QToolButton::clicked, this, &WatchFoldersWidget::refreshView);
    connect(mUi->filter, &QLineEdit::textChanged, this, &WatchFoldersWidget::onFilterChanged);
    connect(mUi->typeComboBox, &QComboBox::currentIndexChanged, this, &WatchFoldersWidget::onFilterChanged);
}

void WatchFoldersWidget::connectScheduler()
{
    SyncFolderScheduler* scheduler = SyncFolderScheduler::sSingleton;
    if (!scheduler)
        return;
    connect(scheduler, &SyncFolderScheduler::watchFolderPaired, this, &WatchFoldersWidget::onWatchFolderPaired,
            Qt::QueuedConnection);
    connect(scheduler, &SyncFolderScheduler::watchFolderUpdated, this, &WatchFoldersWidget::onWatchFolderUpdated,
            Qt::QueuedConnection);
    connect(scheduler, &SyncFolderScheduler::watchFolderDecoupled, this, &WatchFoldersWidget::onWatchFolderDecoupled,
            Qt::QueuedConnection);
    connect(scheduler, &SyncFolderScheduler::watchFolderSyncFailed, this,
            &WatchFoldersWidget::onWatchFolderSyncFailed, Qt::QueuedConnection);
    connect(scheduler, &SyncFolderScheduler::watchFolderSyncNotRequired, this,
            &WatchFoldersWidget::onWatchFolderSyncNotRequired, Qt::QueuedConnection);
}

void WatchFoldersWidget::connectSendReceive()
{
    SendReceiveWidget* sendReceive = mHost ? mHost->sendReceiveWidget() : nullptr;
    if (!sendReceive)
        return;
    connect(sendReceive, &SendReceiveWidget::watchfolderTransferFinished, this,
            &WatchFoldersWidget::onWatchfolderTransferFinished);
    connect(sendReceive, &SendReceiveWidget::locationConnectionChanged, this,
            &WatchFoldersWidget::onLocationConnectionChanged);
}

void WatchFoldersWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (mRefreshNeeded) {
        mRefreshNeeded = false;
        refreshView();
    }
}

void WatchFoldersWidget::saveWatchFoldersSettings()
{
    mStoreWriter->save(mActiveEntries, mOnHoldEntries);
    flushStore();
}

void WatchFoldersWidget::flushStore()
{
    mStoreWriter->flush();
}

void WatchFoldersWidget::warn(const QString& text)
{
    emit statusWarning(StatusMessage(text.simplified()));
}

// ---- Start-up and registration ------------------------------------------------------------

void WatchFoldersWidget::loadWatchFolders()
{
    WatchFolderLocations stored;
    if (!readCurrentWatchFoldersSettings(stored)) {
        // Read while the window is built: told once it runs and its status line listens.
        QTimer::singleShot(0, this, [this, text = keepDamagedWatchFolderStore()] {
            emit statusError(StatusMessage(text));
        });
    }
    if (stored.isEmpty()) {
        LOG_INFO("No WatchFolders found in WatchFolders or in %s", "WatchFolderV1");
        return;
    }
    for (const WatchFolderEntries& entries : std::as_const(stored)) {
        for (const WatchFolderEntryPtr& entry : entries) {
            if (!entry)
                continue;
            if (entry->isExpired()) {
                entry->status = tr("Expired");
                mActiveEntries[entry->watchLocationId].insert(entry->watchFolder, entry);
                startSyncTimer(entry);
                continue;
            }
            mServerConfigRequest->addWatchFolder(entry);
        }
    }
}

void WatchFoldersWidget::startSyncTimer(const WatchFolderEntryPtr& entry)
{
    QTimer* timer = entry->syncTimer.get();
    timer->disconnect(this);
    const std::weak_ptr<WatchFolderEntry> weak = entry;
    connect(timer, &QTimer::timeout, this, [this, weak] {
        if (const WatchFolderEntryPtr alive = weak.lock())
            syncWatchFolder(alive);
    });
    timer->setSingleShot(false);
    timer->start(watchfoldertiming::syncTimerPeriodMs(entry->interval));
}

void WatchFoldersWidget::startRetryTimer(const WatchFolderEntryPtr& entry)
{
    entry->retryTimer.reset(new QTimer);
    QTimer* timer = entry->retryTimer.get();
    timer->setSingleShot(true);
    const std::weak_ptr<WatchFolderEntry> weak = entry;
    connect(timer, &QTimer::timeout, this, [this, weak] {
        if (const WatchFolderEntryPtr alive = weak.lock())
            retryRegistration(alive);
    });
    timer->start(mRegistrationRetryMs);
}

void WatchFoldersWidget::onWatchFolderAdded(uint8_t success, const QString& message, const WatchFolderEntryPtr& entry)
{
    if (!entry)
        return;
    const QString failed = tr("Failed to add watch folder. ") + message;
    if (success == 1) {
        mActiveEntries[entry->watchLocationId].insert(entry->watchFolder, entry);
        refreshWhenShown();
        if (entry->startImmediately)
            syncWatchFolder(entry);
        startSyncTimer(entry);
        return;
    }
    mOnHoldEntries[entry->watchLocationId].insert(entry->watchFolder, entry);
    if (success == 2) {
        if (watchfoldertiming::holdForRetry(*entry)) {
            startRetryTimer(entry);
            warn(failed);
        } else {
            warn(failed + tr(" Retries stopped after 10 attempts. The entry stays on hold."));
        }
        refreshWhenShown();
        return;
    }
    entry->status = tr("On hold: %1").arg(message);
    setCell(entry, WatchFoldersModel::StatusColumn, entry->status);
    refreshWhenShown();
    warn(failed + tr(" Automatic retry is off."));
}

void WatchFoldersWidget::retryRegistration(const WatchFolderEntryPtr& entry)
{
    auto location = mOnHoldEntries.find(entry->watchLocationId);
    if (location == mOnHoldEntries.end())
        return;
    removeEntry(mOnHoldEntries, entry);
    entry->enabled = entry->enabledBeforeHold;
    entry->retryTimer.reset();
    if (mServerConfigRequest)
        mServerConfigRequest->addWatchFolder(entry);
}

// ---- Pairing, syncing and their outcomes ---------------------------------------------------

bool WatchFoldersWidget::waitWhileBusy(const WatchFolderEntry& entry)
{
    for (int wait = 0; wait < kBusyWaits && entry.busy; ++wait)
        QThread::msleep(kBusyWaitMs);
    if (!entry.busy)
        return true;
    warn(tr("The watch folder is currently being used."));
    return false;
}

void WatchFoldersWidget::enqueueJob(int kind, const WatchFolderEntryPtr& entry,
                                    const WatchFolderMutableProperties& old)
{
    SyncFolderScheduler* scheduler = SyncFolderScheduler::sSingleton;
    if (!scheduler) {
        LOG_ERROR("No sync-folder scheduler to run a watch-folder job.");
        return;
    }
    entry->busy = true;
    SyncFolderScheduler::Job job;
    job.kind = static_cast<SyncFolderScheduler::JobKind>(kind);
    job.entry = entry;
    job.old = old;
    scheduler->enqueue(job);
}

void WatchFoldersWidget::pairWatchFolder(const WatchFolderEntryPtr& entry)
{
    if (!entry || !waitWhileBusy(*entry))
        return;
    enqueueJob(SyncFolderScheduler::Pair, entry);
}

void WatchFoldersWidget::onWatchFolderPaired(bool success, const QString& message, const WatchFolderEntryPtr& entry)
{
    if (!entry)
        return;
    if (!success) {
        refreshWhenShown();
        warn(tr("Failed to add watch folder. ") + message);
        return;
    }
    onWatchFolderAdded(1, QString(), entry);
    mStoreWriter->update(entry, StoredEntryChange::Add, mOnHoldEntries);
}

void WatchFoldersWidget::syncWatchFolder(const WatchFolderEntryPtr& entry)
{
    if (entry->isExpired()) {
        if (entry->status != tr("Expired")) {
            entry->status = tr("Expired");
            entry->lastSync = QDateTime::currentDateTimeUtc();
            showStatus(entry);
        }
        return;
    }
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (!watchfoldertiming::maySyncNow(*entry, now))
        return;
    entry->lastSyncAttemptMs = now;
    enqueueJob(SyncFolderScheduler::Sync, entry);
}

void WatchFoldersWidget::onWatchFolderSyncFailed(const QString& message, const WatchFolderEntryPtr& entry,
                                                 bool registrationMissing)
{
    if (!entry)
        return;
    entry->status = registrationMissing ? tr("Drifted") : tr("Failed: %1").arg(message);
    entry->lastSync = QDateTime::currentDateTimeUtc();
    ++entry->failureCount;
    showStatus(entry);
    warn(message);
}

void WatchFoldersWidget::onWatchFolderSyncNotRequired(const WatchFolderEntryPtr& entry,
                                                      const QString& pendingSnapshotJson, bool snapshotForWatchFolder)
{
    if (!entry)
        return;
    if (!pendingSnapshotJson.isEmpty())
        (snapshotForWatchFolder ? entry->watchFolderSnapshot : entry->localFolderSnapshot) = pendingSnapshotJson;
    onWatchfolderTransferFinished(entry, monitor::Complete);
}

void WatchFoldersWidget::onWatchfolderTransferFinished(const WatchFolderEntryPtr& entry, monitor::Status status)
{
    if (!entry)
        return;
    // A leg that did not complete is a failed sync: it shows and it counts toward the back-off.
    const QString failure = status == monitor::Complete
        ? QString()
        : QString::fromStdString(statusName(status, std::string(), false));
    recordSyncOutcome(entry, status == monitor::Complete, failure);
}

void WatchFoldersWidget::recordSyncOutcome(const WatchFolderEntryPtr& entry, bool complete, const QString& failure)
{
    if (complete) {
        entry->status = tr("OK");
        entry->failureCount = 0;
    } else {
        entry->status = tr("Failed: %1").arg(failure);
        ++entry->failureCount;
    }
    entry->lastSync = QDateTime::currentDateTimeUtc();
    showStatus(entry);
    mStoreWriter->update(entry, StoredEntryChange::Update, mOnHoldEntries);
}

void WatchFoldersWidget::showStatus(const WatchFolderEntryPtr& entry)
{
    setCell(entry, WatchFoldersModel::StatusColumn, entry->status);
    setCell(entry, WatchFoldersModel::LastSyncColumn, entry->lastSync);
}

void WatchFoldersWidget::onSyncFoldersReset(const Location::ID& id)
{
    bool marked = false;
    for (const WatchFolderEntries& entries : std::as_const(mActiveEntries)) {
        for (const WatchFolderEntryPtr& entry : entries) {
            if (entry->watchLocationId != id && entry->localLocationId != id)
                continue;
            entry->status = tr("Drifted");
            entry->lastSync = QDateTime::currentDateTimeUtc();
            showStatus(entry);
            marked = true;
        }
    }
    if (marked)
        warn(tr("The server's sync-folder registrations were reset. Affected watch folders are marked Drifted."));
}

// ---- Editing ---------------------------------------------------------------------------------

void WatchFoldersWidget::editSelected()
{
    const QModelIndexList rows = mView->selectionModel()->selectedRows(WatchFoldersModel::AuxDataColumn);
    if (!rows.isEmpty() && WatchFoldersModel::isEntryRow(rows.first()))
        editEntryAt(rows.first());
}

void WatchFoldersWidget::editEntryAt(const QModelIndex& index)
{
    if (!WatchFoldersModel::isEntryRow(index))
        return;
    const QModelIndex aux = index.sibling(index.row(), WatchFoldersModel::AuxDataColumn);
    const WatchFolderEntryPtr entry = aux.data(Qt::EditRole).value<WatchFolderEntryPtr>();
    if (!entry || mConnectingLocations.count(entry->watchLocationId))
        return;
    const Location::ID id = entry->watchLocationId;
    mPendingEdits.emplace(id, entry);
    SendReceiveWidget* sendReceive = mHost ? mHost->sendReceiveWidget() : nullptr;
    if (!sendReceive || sendReceive->rightPanel()->checkConnection(id, true)) {
        mPendingEdits.erase(id);
        editWatchFolder(entry);
    }
}

void WatchFoldersWidget::onLocationConnectionChanged(Connection connection, const Location::ID& id)
{
    if (connection == connection_state::Connecting) {
        if (mPendingEdits.count(id))
            mConnectingLocations.insert(id);
        return;
    }
    if (!mConnectingLocations.count(id) || !mPendingEdits.count(id))
        return;
    const WatchFolderEntryPtr entry = mPendingEdits[id];
    mConnectingLocations.erase(id);
    mPendingEdits.erase(id);
    if (connection != connection_state::Connected) {
        warn(tr("Failed to edit watch folder automation. Unable to connect to watch folder."));
        return;
    }
    if (!findEntryIndex(entry).isValid()) {
        warn(tr("Failed to edit watch folder automation. The watch folder no longer exists."));
        return;
    }
    editWatchFolder(entry);
}

void WatchFoldersWidget::editWatchFolder(const WatchFolderEntryPtr& entry)
{
    if (!entry || !waitWhileBusy(*entry))
        return;
    const WatchFolderMutableProperties old = mutableProperties(*entry);
    WatchfolderAutomationDialog::Params params;
    params.mode = WatchfolderAutomationDialog::Edit;
    params.entry = entry;
    QString message;
    if (createWatchFolderAutomation(params, message) != 0)
        return;
    if (entry->description != old.description || entry->duration != old.duration || entry->direction != old.direction) {
        enqueueJob(SyncFolderScheduler::Update, entry, old);
        return;
    }
    onWatchFolderUpdated(true, QString(), entry, old);
}

void WatchFoldersWidget::onWatchFolderUpdated(bool success, const QString& message, const WatchFolderEntryPtr& entry,
                                              const WatchFolderMutableProperties& old)
{
    if (!entry)
        return;
    if (!success) {
        restoreProperties(*entry, old);
        warn(tr("Failed to update watch folder. ") + message);
        return;
    }
    writeChangedCells(entry, old);
    if (entry->direction == old.direction) {
        if (old.ignoreSentFiles && !entry->ignoreSentFiles) {
            entry->watchSentHistory.clear();
            entry->localSentHistory.clear();
        }
        if (old.propagateSrcDeletion && !entry->propagateSrcDeletion) {
            entry->watchFolderSnapshot.clear();
            entry->localFolderSnapshot.clear();
        }
    } else {
        entry->watchSentHistory.clear();
        entry->localSentHistory.clear();
        entry->watchFolderSnapshot.clear();
        entry->localFolderSnapshot.clear();
    }
    entry->failureCount = 0;
    entry->lastSyncAttemptMs = 0;
    if (entry->startImmediately)
        syncWatchFolder(entry);
    if (entry->enabled != old.enabled || entry->interval != old.interval)
        startSyncTimer(entry);
    mStoreWriter->update(entry, StoredEntryChange::Update, mOnHoldEntries);
}

void WatchFoldersWidget::writeChangedCells(const WatchFolderEntryPtr& e, const WatchFolderMutableProperties& old)
{
    if (e->enabled != old.enabled)
        setCell(e, WatchFoldersModel::EnabledColumn, e->enabled);
    if (e->interval != old.interval || e->intervalStr != old.intervalStr)
        setCell(e, WatchFoldersModel::FrequencyColumn, e->intervalStr);
    if (e->ignoreSentFiles != old.ignoreSentFiles)
        setCell(e, WatchFoldersModel::NoResendColumn, e->ignoreSentFiles);
    if (e->propagateSrcDeletion != old.propagateSrcDeletion)
        setCell(e, WatchFoldersModel::PropagateDeletionColumn, e->propagateSrcDeletion);
    if (e->excludePattern != old.excludePattern)
        setCell(e, WatchFoldersModel::ExclusionColumn, e->excludePattern);
    if (e->includePattern != old.includePattern)
        setCell(e, WatchFoldersModel::InclusionColumn, e->includePattern);
    if (e->direction != old.direction)
        setCell(e, WatchFoldersModel::DirectionColumn, e->direction);
    if (e->description != old.description)
        setCell(e, WatchFoldersModel::DescriptionColumn, e->description);
    if (e->duration != old.duration)
        setCell(e, WatchFoldersModel::ExpiryColumn, expiryOf(*e));
    // Shown at once as well, rather than only after the next rebuild.
    if (e->urgency != old.urgency)
        setCell(e, WatchFoldersModel::UrgencyColumn, e->urgency);
    if (e->transferFilesIndividually != old.transferFilesIndividually)
        setCell(e, WatchFoldersModel::IndividuallyColumn, e->transferFilesIndividually);
}

// ---- Deleting --------------------------------------------------------------------------------

void WatchFoldersWidget::deleteSelected()
{
    const QModelIndexList rows = mView->selectionModel()->selectedRows(WatchFoldersModel::AuxDataColumn);
    if (rows.isEmpty() || !WatchFoldersModel::isEntryRow(rows.first()))
        return;
    const WatchFolderEntryPtr entry = rows.first().data(Qt::EditRole).value<WatchFolderEntryPtr>();
    UserQuestions* questions = Seam<UserQuestions>::get();
    if (!entry || !questions)
        return;
    MessageDialog question(tr("Delete Watch Folder Automation"),
                           tr("Are you sure you want to delete this watch folder automation?"), this);
    question.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    question.mFrame->mBanner->updateStyle(false);
    question.setButtonText(QDialogButtonBox::Yes, tr("Delete"));
    question.setButtonText(QDialogButtonBox::No, tr("Cancel"));
    if (questions->ask(question) != 1)
        return;
    mPendingDeletions.insert(entry->identityHash());
    decoupleWatchFolder(entry);
}

void WatchFoldersWidget::decoupleWatchFolder(const WatchFolderEntryPtr& entry)
{
    if (!entry || !waitWhileBusy(*entry))
        return;
    enqueueJob(SyncFolderScheduler::Decouple, entry);
}

void WatchFoldersWidget::onWatchFolderDecoupled(bool success, const QString& message, const WatchFolderEntryPtr& entry)
{
    if (!entry)
        return;
    if (!success) {
        onWatchFolderDeleted(false, message, entry);
        return;
    }
    onWatchFolderDeleted(true, QString(), entry);
    if (mHost)
        mHost->refreshLocationViews(entry->watchLocationId, true);
    mStoreWriter->update(entry, StoredEntryChange::Delete, mOnHoldEntries);
}

void WatchFoldersWidget::onWatchFolderDeleted(bool success, const QString& message, const WatchFolderEntryPtr& entry)
{
    if (!entry)
        return;
    const uint64_t hash = entry->identityHash();
    if (success || alreadyUnregistered(message)) {
        entry->syncTimer->stop();
        removeEntry(mActiveEntries, entry);
        if (WatchFolderEntryPtr held = takeSameEntry(mOnHoldEntries, *entry))
            held->retryTimer.reset();
        if (mPendingDeletions.count(hash))
            refreshWhenShown();
        else
            mRefreshNeeded = true;
    } else {
        warn(tr("Failed to delete watch folder. ") + message);
    }
    mPendingDeletions.erase(hash);
}

void WatchFoldersWidget::onLocationDeleted(const Location::ID& id)
{
    // The Location is gone, so the watch server cannot be reached to decouple: the entries go here
    // and on the local server only, instead of failing on every tick behind the user's back.
    const WatchFolderEntries active = mActiveEntries.take(id);
    for (const WatchFolderEntryPtr& entry : active) {
        entry->syncTimer->stop();
        mStoreWriter->update(entry, StoredEntryChange::Delete, mOnHoldEntries);
        if (mServerConfigRequest) {
            ServerConfigRequest::Command command(ServerConfigRequest::UnregisterSyncFolder);
            command.entry = entry;
            mServerConfigRequest->enqueue(std::move(command));
        }
    }
    const WatchFolderEntries held = mOnHoldEntries.take(id);
    for (const WatchFolderEntryPtr& entry : held)
        entry->retryTimer.reset();
    for (const WatchFolderEntryPtr& entry : held)
        mStoreWriter->update(entry, StoredEntryChange::Delete, mOnHoldEntries);
    mRefreshNeeded = true;
}

void WatchFoldersWidget::removeEntry(WatchFolderLocations& map, const WatchFolderEntryPtr& entry)
{
    auto location = map.find(entry->watchLocationId);
    if (location == map.end())
        return;
    for (auto it = location->begin(); it != location->end(); ++it) {
        if (it.value() == entry) {
            location->erase(it);
            break;
        }
    }
    if (location->isEmpty())
        map.erase(location);
}

WatchFolderEntryPtr WatchFoldersWidget::takeSameEntry(WatchFolderLocations& map, const WatchFolderEntry& entry)
{
    auto location = map.find(entry.watchLocationId);
    if (location == map.end())
        return nullptr;
    const uint64_t hash = entry.identityHash();
    WatchFolderEntryPtr found;
    for (auto it = location->find(entry.watchFolder); it != location->end() && it.key() == entry.watchFolder; ++it) {
        if (it.value() && it.value()->identityHash() == hash) {
            found = it.value();
            location->erase(it);
            break;
        }
    }
    if (location->isEmpty())
        map.erase(location);
    return found;
}

// ---- The list ----------------------------------------------------------------------------------

bool WatchFoldersWidget::isShownPage() const
{
    // The navigation bar shows only its current page.
    return isVisible();
}

void WatchFoldersWidget::refreshWhenShown()
{
    if (isShownPage())
        refreshView();
    else
        mRefreshNeeded = true;
}

void WatchFoldersWidget::refreshView()
{
    mExpandedLocations.clear();
    mExpandedFolders.clear();
    mModel->removeRows(0, mModel->rowCount());
    WatchFolderLocations held = mOnHoldEntries;
    for (auto it = mActiveEntries.cbegin(); it != mActiveEntries.cend(); ++it) {
        const Location* location = findLocation(it.key());
        if (!location)
            continue;
        WatchFolderEntries entries = held.take(it.key());
        // Within one watch folder the held entries come first, then the active ones.
        for (auto active = it.value().cbegin(); active != it.value().cend(); ++active)
            entries.insert(entries.upperBound(active.key()), active.key(), active.value());
        appendLocation(*location, entries);
    }
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (const Location* location = findLocation(it.key()))
            appendLocation(*location, it.value());
    }
}

void WatchFoldersWidget::appendLocation(const Location& location, const WatchFolderEntries& entries)
{
    auto* locationItem = new WatchFolderItem(location.mName);
    const QString locationKey = location.mId.toString(QUuid::WithBraces);
    locationItem->setData(locationKey, WatchFoldersModel::RowKeyRole);
    for (const QString& folder : entries.uniqueKeys()) {
        auto* folderItem = new WatchFolderItem(folder);
        folderItem->setData(locationKey + folder, WatchFoldersModel::RowKeyRole);
        auto* folderAnchor = new QStandardItem;
        locationItem->appendRow({folderAnchor, folderItem});
        for (auto it = entries.constFind(folder); it != entries.cend() && it.key() == folder; ++it) {
            if (it.value())
                folderAnchor->appendRow(entryRow(location, *it.value(), it.value()));
        }
    }
    // Added whole: the filter judges a Location row by its entries when it arrives.
    mModel->appendRow(locationItem);
}

QList<QStandardItem*> WatchFoldersWidget::entryRow(const Location& location, const WatchFolderEntry& e,
                                                   const WatchFolderEntryPtr& pointer) const
{
    QList<QStandardItem*> row{new QStandardItem, new QStandardItem};
    const auto add = [&row](const QVariant& value) {
        auto* item = new WatchFolderItem(value);
        row.append(item);
        return item;
    };
    WatchFolderItem* local = add(e.localFolder);
    // Looked up once per rebuild, never on a paint.
    local->setData(!e.localFolder.isEmpty() && !QFileInfo::exists(e.localFolder),
                   WatchFoldersModel::LocalFolderMissingRole);
    add(enabledCell(e));
    add(e.description);
    WatchFolderItem* remoteUser = add(e.watchUserName);
    // A token login keeps its token as the user name: the list shows it masked.
    if (location.mLogin.tokenAuth() && location.mLogin.user() == e.watchUserName.toStdString())
        remoteUser->setData(maskedToken(e.watchUserName.toStdString()), WatchFoldersModel::DisplayOverrideRole);
    add(e.localUserName);
    add(e.createTime);
    add(e.direction);
    add(e.intervalStr);
    add(expiryOf(e));
    add(e.ignoreSentFiles);
    add(e.propagateSrcDeletion);
    add(e.excludePattern);
    add(e.includePattern);
    add(e.urgency);
    add(e.transferFilesIndividually);
    add(e.status);
    add(e.lastSync);
    add(QVariant::fromValue(pointer));
    return row;
}

QModelIndex WatchFoldersWidget::findEntryIndex(const WatchFolderEntryPtr& entry) const
{
    for (int l = 0; l < mFilter->rowCount(); ++l) {
        const QModelIndex location = mFilter->index(l, 0);
        for (int f = 0; f < mFilter->rowCount(location); ++f) {
            const QModelIndex folder = mFilter->index(f, 0, location);
            for (int e = 0; e < mFilter->rowCount(folder); ++e) {
                const QModelIndex aux = mFilter->index(e, WatchFoldersModel::AuxDataColumn, folder);
                if (aux.data(Qt::EditRole).value<WatchFolderEntryPtr>() == entry)
                    return aux;
            }
        }
    }
    return {};
}

void WatchFoldersWidget::setCell(const WatchFolderEntryPtr& entry, int column, const QVariant& value)
{
    const QModelIndex aux = findEntryIndex(entry);
    if (aux.isValid())
        mFilter->setData(aux.sibling(aux.row(), column), value, Qt::EditRole);
}

void WatchFoldersWidget::onFilterChanged()
{
    mFilter->setFilterText(mUi->filter->text());
    mFilter->setDirection(mUi->typeComboBox->currentData().toInt());
    restoreExpansion();
}

void WatchFoldersWidget::onItemExpanded(const QModelIndex& index)
{
    rememberExpansion(index, true);
}

void WatchFoldersWidget::onItemCollapsed(const QModelIndex& index)
{
    rememberExpansion(index, false);
}

void WatchFoldersWidget::rememberExpansion(const QModelIndex& index, bool expanded)
{
    if (!index.parent().isValid()) {
        mExpandedLocations[index.sibling(index.row(), 0).data(WatchFoldersModel::RowKeyRole).toString()] = expanded;
        return;
    }
    const QString key =
        index.sibling(index.row(), WatchFoldersModel::WatchFolderColumn).data(WatchFoldersModel::RowKeyRole).toString();
    mExpandedFolders[key] = expanded;
}

void WatchFoldersWidget::restoreExpansion()
{
    for (int l = 0; l < mFilter->rowCount(); ++l) {
        const QModelIndex location = mFilter->index(l, 0);
        for (int f = 0; f < mFilter->rowCount(location); ++f) {
            const QModelIndex folder = mFilter->index(f, 0, location);
            const QString key = mFilter->index(f, WatchFoldersModel::WatchFolderColumn, location)
                                    .data(WatchFoldersModel::RowKeyRole)
                                    .toString();
            const auto remembered = mExpandedFolders.find(key);
            if (remembered != mExpandedFolders.end())
                mView->setExpanded(folder, remembered->second);
        }
        const auto remembered = mExpandedLocations.find(location.data(WatchFoldersModel::RowKeyRole).toString());
        if (remembered != mExpandedLocations.end())
            mView->setExpanded(location, remembered->second);
    }
}
