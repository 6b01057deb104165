/*
 * Runs the watch-folders page: it holds the active and on-hold entries and takes them through
 * pairing, syncing, editing and deletion. Longer work is queued as scheduler jobs; their results
 * return through queued connections to slots that update the shared entry, its cells in the list
 * and the store. An entry is marked busy when its job is queued, and pairing, editing and deleting
 * first wait for that mark to clear. While the page is hidden, results set mRefreshNeeded instead
 * of rebuilding the list, and the next show catches up.
 */
#include "ui/watchfolders/watchfolderswidget.h"

#include "arch/Logger.h"
#include "core/common/seam.h"
#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"
#include "core/serverconfig/serverconfigrequest.h"
#include "core/watchfolders/syncfolderscheduler.h"
#include "core/watchfolders/watchfolderedit.h"
#include "core/watchfolders/watchfoldersfilter.h"
#include "core/watchfolders/watchfoldersmodel.h"
#include "core/watchfolders/watchfoldertiming.h"
#include "core/watchfolders/watchfolderstore.h"
#include "core/watchfolders/watchfolderstorewriter.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/pagehost.h"
#include "ui/common/userquestions.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/watchfolders/edit/watchfolderedits.h"
#include "ui/watchfolders/list/watchfolderslist.h"
#include "ui/watchfolders/registration/watchfolderregistration.h"
#include "ui/watchfolders/watchfolderautomationdialog.h"
#include "ui/watchfolders/watchfolderstreeview.h"
#include "ui_watchfolderswidget.h"
#include "widgets/src/apptheme.h"

#include <QDialogButtonBox>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kBusyWaitMs = 200;
// Three waits of 200 ms: an operation on a busy entry holds up the GUI thread for about 600 ms at
// most before it gives up.
constexpr int kBusyWaits = 3;
constexpr int kRequestEndWaitMs = 2000;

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

// A registration the server no longer holds is as good as an unregistered one.
bool alreadyUnregistered(const QString& message)
{
    // This recognises the case by the server's wording, case included; a message phrased
    // differently is treated as a real failure.
    return message.contains(QStringLiteral("No such sync folder registration."));
}

} // namespace

WatchFoldersWidget::WatchFoldersWidget(QWidget* parent)
    : QWidget(parent)
    , mUi(std::make_unique<Ui::WatchFoldersWidget>())
    , mStoreWriter(std::make_unique<WatchFolderStoreWriter>())
    , mHost(PageHost::of(this))
{
    // The order is fixed by what each step needs: createList puts the view into the layout made by
    // buildForm, startServerConfigRequest hands its request to the mRegistration made by
    // createList, and connectSignals uses the list, its helpers and the request.
    buildForm();
    createList();
    startServerConfigRequest();
    loadWatchFolders();
    connectSignals();
    StatusHub::relay(this);
}

WatchFoldersWidget::~WatchFoldersWidget()
{
    // The pointer is already null when the request has ended and deleted itself.
    if (!mServerConfigRequest)
        return;
    mServerConfigRequest->stop();
    // An idle request ends at once; its end comes before this widget's connections go. One busy
    // in a command is not waited for longer: it ends on its own and deletes itself.
    mServerConfigRequest->waitForEnd(QDeadlineTimer(kRequestEndWaitMs));
}

void WatchFoldersWidget::buildForm()
{
    mUi->setupUi(this);
    AppTheme::applyStyleSheet(mUi->headerFrame,
                              QStringLiteral("#headerFrame { padding: 0px; border: none; background-color: $UI_6; }"));
    mUi->refreshButton->setThemedIcon(tr("Refresh"), QStringLiteral(":/zx/svg/refresh"), 24);
    mUi->refreshButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mUi->refreshButton->setToolTip(tr("Refresh Watch Folders"));
    // Makes the first showEvent build the list.
    mRefreshNeeded = true;
}

void WatchFoldersWidget::createList()
{
    mList = new WatchFoldersList(this);
    mUi->verticalLayout->addWidget(mList->view());
    // The item data is the direction that onFilterChanged passes to the list: 0 for downloads, 1
    // for uploads, AllDirections for no limit. Filling the box here triggers no filtering, as its
    // signal is connected only later.
    mUi->typeComboBox->addItem(tr("All"), WatchFoldersFilter::AllDirections);
    mUi->typeComboBox->addItem(tr("Download"), 0);
    mUi->typeComboBox->addItem(tr("Upload"), 1);
    mUi->typeComboBox->setCurrentIndex(0);
    mEdits = new WatchFolderEdits(mList, mHost, this);
    mRegistration = new WatchFolderRegistration(mActiveEntries, mOnHoldEntries, mList, this);
}

void WatchFoldersWidget::startServerConfigRequest()
{
    const Location local = localLocation();
    mServerConfigRequest = new ServerConfigRequest(local.mAddress.toStdString(), local.mApiControlPort, local.mLogin,
                                                   local.hostIdentityForCheck(), local.certificateCheck());
    mRegistration->setRequest(mServerConfigRequest);
    // Queued, so the slot runs on the GUI thread, where the entry maps are used, whichever thread
    // emits the signal. It is connected before the request starts and before any stored entry is
    // loaded, so no answer is missed.
    connect(mServerConfigRequest, &ServerConfigRequest::watchFolderAdded, mRegistration,
            &WatchFolderRegistration::onAdded, Qt::QueuedConnection);
    // Cleared when the request deletes itself after its thread ended.
    connect(mServerConfigRequest, &QObject::destroyed, this, [this] {
        // Both holders of the pointer are cleared together; the destructor and onLocationDeleted
        // test it before use.
        mServerConfigRequest = nullptr;
        mRegistration->setRequest(nullptr);
    });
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
    WatchFoldersTreeView* view = mList->view();
    // The view passes a double-click to its base class only on entry rows, so doubleClicked does
    // not arrive for Location and folder rows.
    connect(view, &QAbstractItemView::doubleClicked, mEdits, &WatchFolderEdits::editEntryAt);
    connect(view, &WatchFoldersTreeView::requestUpdateSelected, mEdits, &WatchFolderEdits::editSelected);
    connect(view, &WatchFoldersTreeView::requestDeleteSelected, this, &WatchFoldersWidget::deleteSelected);
    connect(view, &WatchFoldersTreeView::requestRefresh, this, &WatchFoldersWidget::refreshView);
    connect(mEdits, &WatchFolderEdits::editReady, this, &WatchFoldersWidget::editWatchFolder);
    connect(mEdits, &WatchFolderEdits::failed, this, &WatchFoldersWidget::warn);
    connect(mRegistration, &WatchFolderRegistration::syncDue, this, &WatchFoldersWidget::syncWatchFolder);
    connect(mRegistration, &WatchFolderRegistration::entriesChanged, this, &WatchFoldersWidget::refreshWhenShown);
    connect(mRegistration, &WatchFolderRegistration::warning, this, &WatchFoldersWidget::warn);
    connect(mUi->refreshButton, &QToolButton::clicked, this, &WatchFoldersWidget::refreshView);
    connect(mUi->filter, &QLineEdit::textChanged, this, &WatchFoldersWidget::onFilterChanged);
    connect(mUi->typeComboBox, &QComboBox::currentIndexChanged, this, &WatchFoldersWidget::onFilterChanged);
}

void WatchFoldersWidget::connectScheduler()
{
    SyncFolderScheduler* scheduler = SyncFolderScheduler::sSingleton;
    // Without a scheduler the page still lists its entries, but enqueueJob logs an error and runs
    // nothing.
    if (!scheduler)
        return;
    // These connections are queued because the scheduler works on its own thread, while the slots
    // touch widgets and entry maps that belong to the GUI thread.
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
    // With no host, or no send-and-receive page in it, neither transfer results nor connection
    // changes arrive from there.
    SendReceiveWidget* sendReceive = mHost ? mHost->sendReceiveWidget() : nullptr;
    if (!sendReceive)
        return;
    connect(sendReceive, &SendReceiveWidget::watchfolderTransferFinished, this,
            &WatchFoldersWidget::onWatchfolderTransferFinished);
    connect(sendReceive, &SendReceiveWidget::locationConnectionChanged, mEdits,
            &WatchFolderEdits::onLocationConnectionChanged);
}

void WatchFoldersWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // One rebuild covers all the changes that came in while the page was hidden.
    if (mRefreshNeeded) {
        mRefreshNeeded = false;
        refreshView();
    }
}

void WatchFoldersWidget::saveWatchFoldersSettings()
{
    // save only hands the entries to the writer, which works off this thread; the flush is what
    // makes this call wait for the disk.
    mStoreWriter->save(mActiveEntries, mOnHoldEntries);
    flushStore();
}

void WatchFoldersWidget::flushStore()
{
    mStoreWriter->flush();
}

void WatchFoldersWidget::warn(const QString& text)
{
    // simplified turns line breaks and runs of blanks into single spaces, so a long server message
    // fits a one-line status bar.
    emit statusWarning(StatusMessage(text.simplified()));
}

// ---- Start-up and registration ------------------------------------------------------------

void WatchFoldersWidget::loadWatchFolders()
{
    WatchFolderLocations stored;
    // A failed read does not end the load: whatever entries are in stored are still registered
    // below. keepDamagedWatchFolderStore runs at once, while the capture is built; only its
    // message waits for the event loop.
    if (!readCurrentWatchFoldersSettings(stored)) {
        // Read while the window is built: told once it runs and its status line listens.
        QTimer::singleShot(0, this, [this, text = keepDamagedWatchFolderStore(stored)] {
            emit statusError(StatusMessage(text));
        });
    }
    if (stored.isEmpty()) {
        LOG_INFO("No WatchFolders found in WatchFolders or in %s", "WatchFolderV1");
        return;
    }
    mRegistration->load(stored);
}

// ---- Pairing, syncing and their outcomes ---------------------------------------------------

bool WatchFoldersWidget::waitWhileBusy(const WatchFolderEntry& entry)
{
    // The loop ends as soon as the entry is free: if its job finishes during the second sleep, the
    // third test fails and the wait took 400 ms. This class never clears busy itself, and queued
    // results cannot be delivered while this thread sleeps, so the mark has to be cleared on the
    // scheduler's side.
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
    // Set before the job is queued, so a request made right afterwards already finds the entry
    // taken. It also comes after the scheduler test: without a scheduler no job would run, and the
    // entry would stay busy.
    entry->busy = true;
    SyncFolderScheduler::Job job;
    job.kind = static_cast<SyncFolderScheduler::JobKind>(kind);
    job.entry = entry;
    // Only an Update job gets real former values; pairing, syncing and decoupling pass the empty
    // default.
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
    // A failed pairing neither reaches the registration nor the store, so the new entry does not
    // survive it.
    if (!success) {
        refreshWhenShown();
        warn(tr("Failed to add watch folder. ") + message);
        return;
    }
    // A paired entry joins through the same slot that takes the request's watchFolderAdded, so new
    // and stored entries are set up alike.
    mRegistration->onAdded(1, QString(), entry);
    mStoreWriter->update(entry, StoredEntryChange::Add, mOnHoldEntries);
}

void WatchFoldersWidget::syncWatchFolder(const WatchFolderEntryPtr& entry)
{
    // An expired entry is not queued. The first call after expiry marks it and sets the time;
    // later ones find the status already there and return, so lastSync keeps the moment the expiry
    // was noticed.
    if (entry->isExpired()) {
        if (entry->status != tr("Expired")) {
            entry->status = tr("Expired");
            entry->lastSync = QDateTime::currentDateTimeUtc();
            mList->showStatus(entry);
        }
        return;
    }
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // A refused call leaves the entry as it is; lastSyncAttemptMs moves only when a job is about
    // to be queued.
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
    // Drifted means the server no longer has the registration, which retrying the transfer would
    // not cure; the server's own message still goes to the warning below.
    entry->status = registrationMissing ? tr("Drifted") : tr("Failed: %1").arg(message);
    entry->lastSync = QDateTime::currentDateTimeUtc();
    // A missing registration counts as a failure too; a completed sync sets the count back to zero
    // in recordSyncOutcome.
    ++entry->failureCount;
    mList->showStatus(entry);
    warn(message);
}

void WatchFoldersWidget::onWatchFolderSyncNotRequired(const WatchFolderEntryPtr& entry,
                                                      const QString& pendingSnapshotJson, bool snapshotForWatchFolder)
{
    if (!entry)
        return;
    // The flag picks which side's snapshot is replaced; an empty one leaves both as they are. This
    // must happen before the call below, which writes the entry to the store.
    if (!pendingSnapshotJson.isEmpty())
        (snapshotForWatchFolder ? entry->watchFolderSnapshot : entry->localFolderSnapshot) = pendingSnapshotJson;
    // A sync that found nothing to transfer counts as a completed one: status OK and no failures.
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
        // A single success wipes the count: after three failures and one completed sync, the next
        // failure counts as 1.
        entry->failureCount = 0;
    } else {
        entry->status = tr("Failed: %1").arg(failure);
        ++entry->failureCount;
    }
    entry->lastSync = QDateTime::currentDateTimeUtc();
    mList->showStatus(entry);
    // Written after status, count and time are all set, and for failures as well as successes, so
    // the store receives the whole outcome.
    mStoreWriter->update(entry, StoredEntryChange::Update, mOnHoldEntries);
}

void WatchFoldersWidget::onSyncFoldersReset(const Location::ID& id)
{
    // Collects the result so that one reset gives one warning, however many entries it marks, and
    // none when no active entry uses the Location.
    bool marked = false;
    for (const WatchFolderEntries& entries : std::as_const(mActiveEntries)) {
        for (const WatchFolderEntryPtr& entry : entries) {
            // An entry depends on a Location at either end, so a match on the watched side or the
            // local side is enough.
            if (entry->watchLocationId != id && entry->localLocationId != id)
                continue;
            entry->status = tr("Drifted");
            entry->lastSync = QDateTime::currentDateTimeUtc();
            mList->showStatus(entry);
            marked = true;
        }
    }
    if (marked)
        warn(tr("The server's sync-folder registrations were reset. Affected watch folders are marked Drifted."));
}

// ---- Editing ---------------------------------------------------------------------------------

void WatchFoldersWidget::editWatchFolder(const WatchFolderEntryPtr& entry)
{
    if (!entry || !waitWhileBusy(*entry))
        return;
    // Copied before the dialog opens, because the dialog changes the entry itself. The copy later
    // shows what was changed and is what a refused update goes back to.
    const WatchFolderMutableProperties old = watchfolderedit::propertiesOf(*entry);
    WatchfolderAutomationDialog::Params params;
    params.mode = WatchfolderAutomationDialog::Edit;
    params.entry = entry;
    QString message;
    // Anything but 0 ends the edit here, with no job queued and nothing stored.
    if (createWatchFolderAutomation(params, message) != 0)
        return;
    // Changes the server need not know about skip the scheduler and go straight to the slot that a
    // finished job would reach, so both routes update the cells, the timer and the store in the
    // same way.
    if (watchfolderedit::needsServerUpdate(*entry, old)) {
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
        // The entry already carries the new values at this point, so a refusal has to undo them.
        // The list needs no undoing, as writeChangedCells has not run yet.
        watchfolderedit::restore(*entry, old);
        warn(tr("Failed to update watch folder. ") + message);
        return;
    }
    mList->writeChangedCells(entry, old);
    watchfolderedit::forgetAfterUpdate(*entry, old);
    // This asks for a sync but does not force one: syncWatchFolder still turns away an expired
    // entry or one whose timing does not allow it.
    if (entry->startImmediately)
        syncWatchFolder(entry);
    // Other edits leave the running timer alone, so its current period is not started over. An
    // interval changed from 5 to 10 restarts it; a new expiry date alone does not.
    if (entry->enabled != old.enabled || entry->interval != old.interval)
        mRegistration->startSyncTimer(entry);
    mStoreWriter->update(entry, StoredEntryChange::Update, mOnHoldEntries);
}

// ---- Deleting --------------------------------------------------------------------------------

void WatchFoldersWidget::deleteSelected()
{
    const QModelIndexList rows = mList->view()->selectionModel()->selectedRows(WatchFoldersModel::AuxDataColumn);
    if (rows.isEmpty() || !WatchFoldersModel::isEntryRow(rows.first()))
        return;
    // The cell in this column carries the shared pointer itself, so the job works on the same
    // entry the maps hold, not on a copy.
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
    // Noted before the job is queued, so onWatchFolderDeleted can tell a deletion the user asked
    // for from others. The key is the identity hash, not the pointer.
    mPendingDeletions.insert(entry->identityHash());
    decoupleWatchFolder(entry);
}

void WatchFoldersWidget::decoupleWatchFolder(const WatchFolderEntryPtr& entry)
{
    if (!entry || !waitWhileBusy(*entry))
        return;
    // The entry stays active and listed until the result arrives; onWatchFolderDecoupled then has
    // it removed.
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

// Reached in two ways: from the request's watchFolderDeleted signal and from
// onWatchFolderDecoupled. Both end in the same removal from the maps.
void WatchFoldersWidget::onWatchFolderDeleted(bool success, const QString& message, const WatchFolderEntryPtr& entry)
{
    if (!entry)
        return;
    const uint64_t hash = entry->identityHash();
    if (success || alreadyUnregistered(message)) {
        // Stopped before the entry leaves the map, so no further tick can start a sync for it.
        entry->syncTimer->stop();
        watchfolderedit::removeEntry(mActiveEntries, entry);
        // The same watch folder may also be waiting on hold. Taking it out of that map is not
        // enough: its retry timer has to go too, or it could try to register the deleted folder
        // again.
        if (WatchFolderEntryPtr held = watchfolderedit::takeSameEntry(mOnHoldEntries, *entry))
            held->retryTimer.reset();
        // A deletion the user asked for shows at once if the page is visible; any other only marks
        // the list as out of date until the next show.
        if (mPendingDeletions.count(hash))
            refreshWhenShown();
        else
            mRefreshNeeded = true;
    } else {
        warn(tr("Failed to delete watch folder. ") + message);
    }
    // Forgotten after a failure as well, so the mark does not carry over to a later deletion of
    // the same entry.
    mPendingDeletions.erase(hash);
}

void WatchFoldersWidget::onLocationDeleted(const Location::ID& id)
{
    // The Location is gone, so the watch server cannot be reached to decouple: the entries go here
    // and on the local server only, instead of failing on every tick behind the user's back.
    const WatchFolderEntries active = mActiveEntries.take(id);
    // take has already removed these entries from the map, so the loop walks its own list and is
    // not disturbed by changes to mActiveEntries.
    for (const WatchFolderEntryPtr& entry : active) {
        entry->syncTimer->stop();
        mStoreWriter->update(entry, StoredEntryChange::Delete, mOnHoldEntries);
        // Without a running request the local server is not told, but the entry still leaves the
        // page and the store.
        if (mServerConfigRequest) {
            ServerConfigRequest::Command command(ServerConfigRequest::UnregisterSyncFolder);
            command.entry = entry;
            mServerConfigRequest->enqueue(std::move(command));
        }
    }
    const WatchFolderEntries held = mOnHoldEntries.take(id);
    for (const WatchFolderEntryPtr& entry : held)
        entry->retryTimer.reset();
    // A loop of its own, so all retry timers are gone before the first write. mOnHoldEntries,
    // which goes along with each write, no longer contains these entries by now.
    for (const WatchFolderEntryPtr& entry : held)
        mStoreWriter->update(entry, StoredEntryChange::Delete, mOnHoldEntries);
    mRefreshNeeded = true;
}

// ---- The list ----------------------------------------------------------------------------------

bool WatchFoldersWidget::isShownPage() const
{
    // The navigation bar shows only its current page.
    return isVisible();
}

void WatchFoldersWidget::refreshWhenShown()
{
    // A hidden page only notes the need, which saves a rebuild for each result that nobody sees.
    if (isShownPage())
        refreshView();
    else
        mRefreshNeeded = true;
}

void WatchFoldersWidget::refreshView()
{
    // Built from both maps, so entries on hold are listed beside the active ones.
    mList->rebuild(mActiveEntries, mOnHoldEntries);
}

void WatchFoldersWidget::onFilterChanged()
{
    // Either control leads here and both values are passed, so typing a text keeps the chosen
    // direction in force and the other way round.
    mList->setFilter(mUi->filter->text(), mUi->typeComboBox->currentData().toInt());
}

