#include "core/watchfolders/syncfolderscheduler.h"

#include "core/common/serverlogin.h"
#include "core/locations/locationmodel.h"
#include "core/watchfolders/syncexpiry.h"
#include "core/watchfolders/syncpass.h"

#include <QtDebug>

#include <exception>

using zx::velmorant::API;
using zx::velmorant::APIResponse;

SyncFolderScheduler* SyncFolderScheduler::sSingleton = nullptr;

namespace {

const char kNoSuchRegistration[] = "No such sync folder registration.";

// A registration as one server names it: "local..." is that server's side, "remote..." the other.
struct Naming {
    std::string localUserId;
    std::string localUser;
    std::string localPath;
    std::string remoteUid;
    std::string remoteUserId;
    std::string remoteUser;
    std::string remotePath;
};

Naming forWatchServer(const SyncFolderScheduler::Properties& p)
{
    return {p.watchUserId.toStdString(), p.watchUserName.toStdString(), p.watchFolder.toStdString(),
            p.localUid.toStdString(),    p.localUserId.toStdString(),   p.localUserName.toStdString(),
            p.localFolder.toStdString()};
}

Naming forLocalServer(const SyncFolderScheduler::Properties& p)
{
    return {p.localUserId.toStdString(), p.localUserName.toStdString(), p.localFolder.toStdString(),
            p.watchUid.toStdString(),    p.watchUserId.toStdString(),   p.watchUserName.toStdString(),
            p.watchFolder.toStdString()};
}

ServerAddress addressOf(const Location& location)
{
    ServerAddress address;
    address.host = location.address().toStdString();
    address.port = location.mApiControlPort;
    address.trustedPem = location.hostIdentityForCheck();
    address.check = location.certificateCheck();
    address.keepAliveSeconds = ServerLogin::kRequestKeepAliveSeconds;
    return address;
}

QString serverText(const char* prefix, const APIResponse& response)
{
    return QString::fromUtf8(prefix) + QString::fromStdString(response.message);
}

bool isMissingRegistration(const APIResponse& response)
{
    return response.message.find(kNoSuchRegistration) != std::string::npos;
}

// The direction the local server sees: it pulls when the watch server is pulled from.
int32_t mirroredDirection(int32_t direction)
{
    if (direction == 2)
        return 2;
    return direction == 0 ? 1 : 0;
}

// What an update sends: only the fields that differ, with the values the server is to take
// (the new ones, or the old ones when an update is rolled back).
struct UpdateFields {
    std::optional<int32_t> direction;
    std::optional<std::string> description;
    std::optional<uint64_t> expiry;
};

UpdateFields changedFields(const SyncFolderScheduler::Properties& p, const WatchFolderMutableProperties& old,
                           bool rollBack)
{
    UpdateFields fields;
    if (p.direction != old.direction)
        fields.direction = rollBack ? old.direction : p.direction;
    if (p.description != old.description)
        fields.description = (rollBack ? old.description : p.description).toStdString();
    if (p.duration != old.duration)
        fields.expiry = syncFolderExpiryTime(p.createTime, rollBack ? old.duration : p.duration);
    return fields;
}

} // namespace

SyncFolderScheduler::Properties SyncFolderScheduler::Properties::of(const WatchFolderEntry& e)
{
    Properties p;
    p.watchLocationId = e.watchLocationId;
    p.localLocationId = e.localLocationId;
    p.watchUid = e.watchUid;
    p.localUid = e.localUid;
    p.watchUserId = e.watchUserId;
    p.localUserId = e.localUserId;
    p.watchUserName = e.watchUserName;
    p.localUserName = e.localUserName;
    p.watchFolder = e.watchFolder;
    p.localFolder = e.localFolder;
    p.includePattern = e.includePattern;
    p.excludePattern = e.excludePattern;
    p.description = e.description;
    p.watchSentHistory = e.watchSentHistory;
    p.localSentHistory = e.localSentHistory;
    p.watchSuspendFiles = e.watchSuspendFiles;
    p.localSuspendFiles = e.localSuspendFiles;
    p.watchFolderSnapshot = e.watchFolderSnapshot;
    p.localFolderSnapshot = e.localFolderSnapshot;
    p.createTime = e.createTime;
    p.direction = e.direction;
    p.duration = e.duration;
    p.ignoreSentFiles = e.ignoreSentFiles;
    p.propagateSrcDeletion = e.propagateSrcDeletion;
    return p;
}

SyncFolderScheduler::SyncFolderScheduler(QObject* parent) : QThread(parent)
{
    sSingleton = this;
    // Published as the thread ends, received after the wait in the destructor.
    connect(this, &QThread::finished, this, [this] { mEnd.publish(); }, Qt::DirectConnection);
    start(QThread::InheritPriority);
}

SyncFolderScheduler::~SyncFolderScheduler()
{
    {
        std::lock_guard<std::mutex> lock(mRunningLock);
        mStopping = true;
        if (mRunning.remote)
            mRunning.remote->interrupt();
        if (mRunning.local)
            mRunning.local->interrupt();
    }
    {
        std::unique_lock<std::mutex> lock(mMutex);
        requestInterruption();
        mWake.notify_all();
    }
    wait();
    mEnd.receive();
    // Outcomes the thread handed over before its stop are still told, as queued signals were.
    mToOwner.runPending();
    mJobs.clear();
    if (sSingleton == this)
        sSingleton = nullptr;
}

void SyncFolderScheduler::enqueue(const Job& job)
{
    Job copy = job;
    if (copy.entry)
        copy.properties = Properties::of(*copy.entry);
    // The model belongs to this (the GUI) thread: the job works on copies taken now.
    Location location;
    if (LocationModel::copyById(copy.properties.watchLocationId, location))
        copy.watchLocation = location;
    if (LocationModel::copyById(copy.properties.localLocationId, location))
        copy.localLocation = location;
    std::unique_lock<std::mutex> lock(mMutex);
    mJobs.append(std::move(copy));
    mWake.notify_all();
}

void SyncFolderScheduler::run()
{
    for (;;) {
        QList<Job> batch;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            if (mJobs.isEmpty() && !isInterruptionRequested())
                mWake.wait(lock);
            if (isInterruptionRequested())
                break;
            batch.swap(mJobs);
        }
        for (Job& job : batch) {
            // A stop is honoured between jobs; the jobs left are dropped.
            if (isInterruptionRequested())
                releaseEntry(std::move(job.entry));
            else
                runJob(job);
        }
    }
}

bool SyncFolderScheduler::setRunning(const Connections* connections)
{
    std::lock_guard<std::mutex> lock(mRunningLock);
    mRunning = connections ? *connections : Connections{};
    return !mStopping;
}

void SyncFolderScheduler::releaseEntry(WatchFolderEntryPtr entry)
{
    if (!entry)
        return;
    // The entry owns timers of the GUI thread: its last reference must go there.
    mToOwner.post([held = std::move(entry)] {});
}

void SyncFolderScheduler::runJob(Job& job)
{
    Connections c{std::make_shared<API>("VM", "VZ"), std::make_shared<API>("VM", "VZ")};
    if (setRunning(&c)) {
        try {
            switch (job.kind) {
            case Pair:
                runPair(job, c);
                break;
            case Decouple:
                runDecouple(job, c);
                break;
            case Update:
                runUpdate(job, c);
                break;
            case Sync:
                runSync(job, c);
                break;
            }
        } catch (const std::exception& e) {
            reportFailure(job, QStringLiteral("Exception: ") + QString::fromUtf8(e.what()));
        }
    }
    setRunning(nullptr);
    c.remote->disconnect();
    c.local->disconnect();
    if (job.entry)
        job.entry->busy = false;
    releaseEntry(std::move(job.entry));
}

void SyncFolderScheduler::reportFailure(const Job& job, const QString& message)
{
    switch (job.kind) {
    case Pair:
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderPaired, false, message, job.entry);
        break;
    case Decouple:
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderDecoupled, false, message, job.entry);
        break;
    case Update:
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderUpdated, false, message, job.entry, job.old);
        break;
    case Sync:
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderSyncFailed, message, job.entry, false);
        break;
    }
}

bool SyncFolderScheduler::authenticate(const Job& job, const Connections& c, QString& message, bool* tokenNotFound)
{
    if (!job.watchLocation || !job.localLocation) {
        message = QStringLiteral("Could not find the watch location.");
        return false;
    }
    ServerLogin::connect(*c.remote, addressOf(*job.watchLocation));
    const ServerLogin::Result remote = ServerLogin::login(*c.remote, job.watchLocation->credentials());
    if (!remote.loggedIn()) {
        if (!remote.token)
            message = QStringLiteral("Failed to authenticate user on remote server.");
        else if (remote.errorType == "SharedTokenNotFound")
            message = QStringLiteral("Token not found on remote server.");
        else
            message = QStringLiteral("Failed to authenticate token on remote server.");
    }
    ServerLogin::connect(*c.local, addressOf(*job.localLocation));
    LoginCredentials asUser = job.localLocation->credentials();
    asUser.mTokenAuth = false;
    const ServerLogin::Result local = ServerLogin::login(*c.local, asUser);
    if (!local.loggedIn())
        message = QStringLiteral("Failed to authenticate user on local server.");
    if (tokenNotFound)
        *tokenNotFound = local.loggedIn() && remote.token && remote.errorType == "SharedTokenNotFound";
    return remote.loggedIn() && local.loggedIn();
}

bool SyncFolderScheduler::validateSyncFolders(const Job& job, const Connections& c, bool checkUserWatch,
                                              QString& message, bool* registrationMissing)
{
    if (registrationMissing)
        *registrationMissing = false;
    const int32_t direction = job.properties.direction;
    const bool sync = direction == 2;
    APIResponse response;
    const Naming watch = forWatchServer(job.properties);
    bool pull = direction == 0;
    bool ok = c.remote->validateSyncFolder(watch.localUserId, watch.localPath, watch.remoteUid, watch.remoteUserId,
                                           watch.remotePath, &pull, &sync, &checkUserWatch, &response);
    if (!ok) {
        message = serverText("Failed to validate remote server watch folder. ", response);
    } else {
        const Naming local = forLocalServer(job.properties);
        pull = direction == 1;
        ok = c.local->validateSyncFolder(local.localUserId, local.localPath, local.remoteUid, local.remoteUserId,
                                         local.remotePath, &pull, &sync, &checkUserWatch, &response);
        if (!ok)
            message = serverText("Failed to validate local server watch folder. ", response);
    }
    if (!ok && registrationMissing)
        *registrationMissing = isMissingRegistration(response);
    return ok;
}

void SyncFolderScheduler::runPair(const Job& job, const Connections& c)
{
    QString message;
    if (!authenticate(job, c, message) || !validateSyncFolders(job, c, true, message, nullptr)) {
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderPaired, false, message, job.entry);
        return;
    }
    const Properties& p = job.properties;
    const std::string description = p.description.toStdString();
    const uint64_t expiry = syncFolderExpiryTime(p.createTime, p.duration);
    const bool sync = p.direction == 2;
    APIResponse response;
    const Naming w = forWatchServer(p);
    bool pull = p.direction == 0;
    if (!c.remote->registerSyncFolder(w.localUserId, w.localUser, w.localPath, w.remoteUid, w.remoteUserId,
                                      w.remoteUser, w.remotePath, description, expiry, &pull, &sync, &response)) {
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderPaired,
                            false, serverText("Failed to add watch folder on remote server. ", response), job.entry);
        return;
    }
    const Naming l = forLocalServer(p);
    pull = p.direction != 0;
    if (!c.local->registerSyncFolder(l.localUserId, l.localUser, l.localPath, l.remoteUid, l.remoteUserId,
                                     l.remoteUser, l.remotePath, description, expiry, &pull, &sync, &response)) {
        message = serverText("Failed to add watch folder on local server. ", response);
        APIResponse rollBack;
        if (!c.remote->unregisterSyncFolder(w.localUserId, w.localPath, w.remoteUid, w.remoteUserId, w.remotePath,
                                            &sync, &rollBack))
            qWarning() << "Failed to roll back the remote sync-folder registration after a local failure:"
                       << QString::fromStdString(rollBack.message);
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderPaired, false, message, job.entry);
        return;
    }
    mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderPaired, true, QString(), job.entry);
}

void SyncFolderScheduler::runDecouple(const Job& job, const Connections& c)
{
    QString message;
    bool tokenNotFound = false;
    if (!authenticate(job, c, message, &tokenNotFound) && !tokenNotFound) {
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderDecoupled, false, message, job.entry);
        return;
    }
    const bool sync = job.properties.direction == 2;
    APIResponse response;
    // A watch server that no longer knows the token holds no registration for it either.
    if (!tokenNotFound) {
        const Naming w = forWatchServer(job.properties);
        if (!c.remote->unregisterSyncFolder(w.localUserId, w.localPath, w.remoteUid, w.remoteUserId, w.remotePath,
                                            &sync, &response)
            && !isMissingRegistration(response)) {
            mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderDecoupled,
                                false, serverText("Failed to delete watch folder on remote server. ", response),
                                      job.entry);
            return;
        }
    }
    const Naming l = forLocalServer(job.properties);
    if (!c.local->unregisterSyncFolder(l.localUserId, l.localPath, l.remoteUid, l.remoteUserId, l.remotePath, &sync,
                                       &response)
        && !isMissingRegistration(response)) {
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderDecoupled,
                            false, serverText("Failed to delete watch folder on local server. ", response),
                                  job.entry);
        return;
    }
    mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderDecoupled, true, message, job.entry);
}

void SyncFolderScheduler::runUpdate(const Job& job, const Connections& c)
{
    QString message;
    if (!authenticate(job, c, message)) {
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderUpdated, false, message, job.entry, job.old);
        return;
    }
    const Properties& p = job.properties;
    const WatchFolderMutableProperties& old = job.old;
    auto [direction, description, expiry] = changedFields(p, old, false);
    const bool sync = old.direction == 2;
    APIResponse response;
    const Naming w = forWatchServer(p);
    bool pull = old.direction == 0;
    if (!c.remote->updateSyncFolder(w.localUserId, w.localPath, w.remoteUid, w.remoteUserId, w.remotePath, &pull,
                                    &sync, direction ? &*direction : nullptr, description ? &*description : nullptr,
                                    expiry ? &*expiry : nullptr, &response)) {
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderUpdated,
                            false, serverText("Failed to update watch folder on remote server. ", response),
                                job.entry, old);
        return;
    }
    const Naming l = forLocalServer(p);
    pull = old.direction != 0;
    std::optional<int32_t> mirrored;
    if (direction)
        mirrored = mirroredDirection(*direction);
    if (c.local->updateSyncFolder(l.localUserId, l.localPath, l.remoteUid, l.remoteUserId, l.remotePath, &pull, &sync,
                                  mirrored ? &*mirrored : nullptr, description ? &*description : nullptr,
                                  expiry ? &*expiry : nullptr, &response)) {
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderUpdated, true, QString(), job.entry, old);
        return;
    }
    message = serverText("Failed to update watch folder on local server. ", response);
    // The page goes back to the old values; the watch server must too, or the two disagree.
    std::string rollBackMessage;
    if (rollBackUpdate(job, *c.remote, rollBackMessage)) {
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderUpdated, false, message, job.entry, old);
        return;
    }
    qWarning() << "Failed to roll back the remote sync-folder update after a local failure:"
               << QString::fromStdString(rollBackMessage);
    mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderUpdated, false, message, job.entry, old);
    // The servers now disagree: the page shows the entry as drifted.
    mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderSyncFailed, message, job.entry, true);
}

bool SyncFolderScheduler::rollBackUpdate(const Job& job, API& remote, std::string& serverMessage)
{
    const Properties& p = job.properties;
    const WatchFolderMutableProperties& old = job.old;
    auto [direction, description, expiry] = changedFields(p, old, true);
    // Named as the watch server now holds it: with the new direction's flags.
    const bool pull = p.direction == 0;
    const bool sync = p.direction == 2;
    const Naming w = forWatchServer(p);
    APIResponse response;
    const bool ok = remote.updateSyncFolder(w.localUserId, w.localPath, w.remoteUid, w.remoteUserId, w.remotePath,
                                            &pull, &sync, direction ? &*direction : nullptr,
                                            description ? &*description : nullptr, expiry ? &*expiry : nullptr,
                                            &response);
    serverMessage = response.message;
    return ok;
}

SyncFolderScheduler::PassResult SyncFolderScheduler::runSyncPass(const Job& job, const Connections& c,
                                                                 bool watchToLocal)
{
    const Properties& p = job.properties;
    PassResult result;
    result.forWatchFolder = watchToLocal;
    result.mappings = std::make_shared<zx::velmorant::FileDestMapping>();
    result.source = watchToLocal ? &*job.watchLocation : &*job.localLocation;
    result.destination = watchToLocal ? &*job.localLocation : &*job.watchLocation;
    result.sourceFolder = watchToLocal ? p.watchFolder : p.localFolder;
    result.destinationFolder = watchToLocal ? p.localFolder : p.watchFolder;

    SyncPassInput input;
    input.source = *result.source;
    input.destination = *result.destination;
    input.sourceFolder = result.sourceFolder;
    input.destinationFolder = result.destinationFolder;
    input.includePattern = p.includePattern;
    input.excludePattern = p.excludePattern;
    input.sentHistory = watchToLocal ? p.watchSentHistory : p.localSentHistory;
    input.snapshot = watchToLocal ? p.watchFolderSnapshot : p.localFolderSnapshot;
    input.suspendedFiles = watchToLocal ? p.watchSuspendFiles : p.localSuspendFiles;
    input.ignoreSentFiles = p.ignoreSentFiles;
    input.propagateSrcDeletion = p.propagateSrcDeletion;
    API& source = watchToLocal ? *c.remote : *c.local;
    API& destination = watchToLocal ? *c.local : *c.remote;
    result.outcome = SyncPass(source, destination, input).run(result.mappings, result.pendingSnapshot);
    return result;
}

void SyncFolderScheduler::runSync(const Job& job, const Connections& c)
{
    QString message;
    if (!authenticate(job, c, message)) {
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderSyncFailed, message, job.entry, false);
        return;
    }
    bool registrationMissing = false;
    if (!validateSyncFolders(job, c, false, message, &registrationMissing)) {
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderSyncFailed, message, job.entry, registrationMissing);
        return;
    }
    const int32_t direction = job.properties.direction;
    if (direction == 0 || direction == 1) {
        const PassResult pass = runSyncPass(job, c, direction == 0);
        reportSync(job, pass, pass, false);
        return;
    }
    const PassResult watchToLocal = runSyncPass(job, c, true);
    const PassResult localToWatch = runSyncPass(job, c, false);
    reportSync(job, watchToLocal, localToWatch, true);
}

void SyncFolderScheduler::reportSync(const Job& job, const PassResult& first, const PassResult& second, bool both)
{
    const std::vector<const PassResult*> passes = both ? std::vector{&first, &second} : std::vector{&first};
    for (const PassResult* pass : passes) {
        if (pass->outcome != SyncOutcome::Send)
            continue;
        if (job.entry)
            ++job.entry->pendingLegs;
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderSyncStart,
                            pass->source->mId, pass->destination->mId, pass->sourceFolder,
                            pass->destinationFolder, pass->mappings, job.entry, pass->pendingSnapshot,
                            pass->forWatchFolder);
    }
    if (!both) {
        if (first.outcome == SyncOutcome::NotRequired)
            mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderSyncNotRequired,
                                job.entry, first.pendingSnapshot, first.forWatchFolder);
        else if (first.outcome == SyncOutcome::Failed)
            mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderSyncFailed,
                                tr("Failed to sync \"%1\" to \"%2\".")
                                    .arg(first.sourceFolder, first.destinationFolder),
                                job.entry, false);
        return;
    }
    bool quiet = true;
    for (const PassResult* pass : passes) {
        if (pass->outcome != SyncOutcome::NotRequired) {
            quiet = false;
            continue;
        }
        if (!pass->pendingSnapshot.isEmpty())
            mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderSyncNotRequired,
                                job.entry, pass->pendingSnapshot, pass->forWatchFolder);
    }
    if (quiet && first.pendingSnapshot.isEmpty() && second.pendingSnapshot.isEmpty())
        mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderSyncNotRequired, job.entry, QString(), true);
    const bool firstFailed = first.outcome == SyncOutcome::Failed;
    const bool secondFailed = second.outcome == SyncOutcome::Failed;
    if (!firstFailed && !secondFailed)
        return;
    const PassResult& failed = firstFailed ? first : second;
    const QString which = firstFailed && secondFailed
                              ? tr("both directions")
                              : tr("\"%1\" to \"%2\"").arg(failed.sourceFolder, failed.destinationFolder);
    mToOwner.emitSignal(this, &SyncFolderScheduler::watchFolderSyncFailed,
                        tr("Failed to sync %1.").arg(which), job.entry, false);
}
