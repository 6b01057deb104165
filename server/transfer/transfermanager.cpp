/*
 * Keeps the server's transfers in both directions and decides when outgoing ones run.
 * addTransfer() enters a transfer in mTransfers, schedule() starts it on its own thread or gives
 * it a place in the queue, and the job's finished callback leads back to schedule() for the next
 * one. A ticker repeats the upkeep: joining ended threads, applying limits, measuring rates and
 * ending transfers whose link is gone. mMutex guards the maps and is taken before a transfer's own
 * lock, not after it. Job threads are joined without it, because a job takes it as it ends.
 */
#include "server/transfer/transfermanager.h"

#include "server/transfer/partialfiles.h"
#include "server/transfer/sendjob.h"

#include "server/serverstate.h"
#include "server/tokenstore.h"

#include "arch/Logger.h"
#include "arch/Time.h"

#include <algorithm>

namespace {

// Also the longest a changed limit or an expired link normally goes unnoticed, since tick() looks
// at both.
constexpr auto kTickInterval = std::chrono::milliseconds(250);
// Transfers report their progress to the event log about once a second.
constexpr uint64_t kUpdateIntervalMicros = 1000000;
const char kShuttingDown[] = "The server is shutting down.";
const char kNoSuchTransfer[] = "No such transfer.";
const char kServerStopped[] = "The server stopped while the transfer ran.";
const char kLinkEnded[] = "The link this transfer was started through was deleted or has expired.";

uint64_t nowMicros()
{
    return static_cast<uint64_t>(wallClockMicroseconds());
}

// A lower rank starts earlier. An unknown name ranks as 2, the same as "medium".
int urgencyRank(const std::string& urgency)
{
    static const char* const kNames[] = {"critical", "high", "medium", "low", "idle"};
    for (int i = 0; i < 5; ++i) {
        if (urgency == kNames[i])
            return i;
    }
    return 2;
}

// A suspended transfer that has not started is not queued; resume() sets it back to "pending",
// which brings it in again.
bool isQueued(const TransferState& state)
{
    return !state.started && (state.status == "pending" || state.status == "waiting");
}

// Turns kbit/s into bytes per second: 8000 becomes 1,000,000. Zero or a negative value, such as
// the -1 of an uncapped transfer, gives 0, which recordUpdate() reads as no cap.
double bytesPerSecond(double kbps)
{
    return kbps > 0 ? kbps * 1000.0 / 8.0 : 0.0;
}

// Which receiver a transfer goes to, for the per-destination limit: one that dials in is known
// by its key alone.
std::string receiverKey(const Destination& destination)
{
    return destination.reverse ? destination.publicKey
                               : destination.address + ":" + std::to_string(destination.port);
}

} // namespace

// Members are initialised in the order the class declares them, so mServerId has to be declared
// ahead of mReceiver and mRegistrations, whose receiveContext() uses it. The id takes at most the
// first 12 characters of the server's uid.
TransferManager::TransferManager(ServerState& server)
    : mServer(server)
    , mServerId("VM-" + server.identity().serverUid().substr(0, 12))
    , mRecords(server.options().durableStateDir + "/transfers", server.options().keptTransfers)
    , mLinkManifests(server.options().durableStateDir + "/link-manifests")
    , mReverseReceivers(server.config())
    , mReceiver(receiveContext())
    , mRegistrations(server, receiveContext())
{
    // Zero leaves the budget's own default. The value is widened before multiplying, because 7200
    // seconds already make 7,200,000,000 microseconds, more than 32 bits hold.
    if (server.options().endedIncomingSeconds)
        mIncomingBudget.endedLifetimeMicros = uint64_t(server.options().endedIncomingSeconds) * 1000000;
}

// The callbacks capture this manager, so whatever holds the context must have stopped calling them
// before the manager is destroyed. registerIncoming() and forgetIncoming() take mMutex, so they
// must not be called by a thread that already holds it.
ReceiveContext TransferManager::receiveContext()
{
    return ReceiveContext {&mServer,
                           mServerId,
                           [this](const RecvTransferInfo& info) { return registerIncoming(info); },
                           [this](const std::string& id) { forgetIncoming(id); },
                           &mIncomingLimiter,
                           [this](const std::string& dialId, std::shared_ptr<DataChannel> channel) {
                               return mReverseReceivers.deliver(dialId, std::move(channel));
                           }};
}

TransferManager::~TransferManager()
{
    // Jobs call back into this object and use its limiters, so they have to be joined before the
    // members are destroyed.
    stop();
}

bool TransferManager::start(std::string* error)
{
    const ServerOptions& options = mServer.options();
    // A nonzero recvTcpPort wins over recvPort.
    const uint16_t port = options.recvTcpPort ? options.recvTcpPort : options.recvPort;
    std::string tlsError;
    ApiSecurityContextRef tls =
        createServerSecurityContext(mServer.identity().certificatePem(), mServer.identity().keyPem(), &tlsError);
    // Missing TLS makes the whole start fail, unlike a receive port that cannot be opened, which
    // is logged below and leaves start() successful.
    if (!tls) {
        *error = "No TLS for the receive port: " + tlsError;
        return false;
    }
    // The old transfers come back before the ticker runs, so mNextSequence is already past their
    // numbers when the first schedule() looks at the queue.
    restoreTransfers();
    // Files a crash left half-received are removed before anything new arrives.
    PartialFiles::removeLeftovers(options.durableStateDir + "/partial");
    // A receive port that is taken leaves this server able to send, not dead: the reason goes to
    // the log and the server reports no receive port.
    std::string receiveError;
    zx::NetAddress local;
    if (!mServer.resolver().resolve(options.apiAddress, port, &local, &receiveError)
        || !mReceiver.start(local, tls, &receiveError))
        LOG_ERROR("Not receiving transfers: %s", receiveError.c_str());
    applyBandwidthLimits();
    mRegistrations.start();
    mTicker.start(kTickInterval, [this] { tick(); });
    return true;
}

void TransferManager::stop()
{
    // The ticker goes first, so that no tick joins threads or starts jobs while the rest is taken
    // down.
    mTicker.stop();
    {
        // Incoming transfers waiting in a suspension end at once too.
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto& [id, transfer] : mIncoming)
            transfer->control.cancel(kShuttingDown);
    }
    // These calls are made without mMutex, since the receiver's callbacks take it and could
    // otherwise block a stop that waits for them.
    mReverseReceivers.stop();
    mRegistrations.stop();
    mReceiver.stop();
    std::vector<std::thread> jobs;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Set under the same lock as the loop below: a schedule() that comes later returns at
        // once, so no job can start after its transfer has been passed over here.
        mStopping = true;
        for (auto& [id, transfer] : mTransfers) {
            transfer->control.cancel(kShuttingDown);
            // Cancelled first, then interrupted, so a job woken by its broken connection already
            // finds the reason. A thread that reapJobs() or remove() has moved away is no longer
            // joinable and is skipped.
            transfer->interrupt();
            if (transfer->thread.joinable())
                jobs.push_back(std::move(transfer->thread));
        }
    }
    // Wakes commands blocked in waitUntilFinal(), which then see mStopping and return null.
    mChanged.notify_all();
    // The lock is free here because jobFinished() needs it on each of these threads. A second
    // stop() finds no joinable thread and does nothing more.
    for (std::thread& job : jobs)
        job.join();
}

// The transfers of the last run are listed again, each ended, and their manifests can be sent
// again.
void TransferManager::restoreTransfers()
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const std::shared_ptr<SendTransfer>& transfer : mRecords.load(kServerStopped)) {
        mTransfers[transfer->transferId] = transfer;
        // New transfers must sort after the restored ones: if the highest restored sequence is 7,
        // the next transfer gets 8.
        mNextSequence = std::max(mNextSequence, transfer->sequence + 1);
        // emplace() keeps the manifest already entered under the same id, so several transfers of
        // one manifest share the first copy. A manifest without entries or owner is not offered
        // for sending.
        if (!transfer->manifest->entries.empty() && !transfer->manifest->owner.empty())
            mManifests.emplace(transfer->manifest->manifestId, transfer->manifest);
    }
    // Assignment, not emplace(): the copy kept for a link replaces one that came from a transfer
    // record.
    for (const std::shared_ptr<const Manifest>& manifest : mLinkManifests.load(linkManifestIds()))
        mManifests[manifest->manifestId] = manifest;
}

std::set<std::string> TransferManager::linkManifestIds() const
{
    // A set, because several links may point to the same manifest.
    std::set<std::string> ids;
    for (const TokenRecord& link : mServer.tokens().list(TokenKind::Shared))
        ids.insert(link.manifestId);
    return ids;
}

void TransferManager::keepForLink(const Manifest& manifest)
{
    mLinkManifests.keep(manifest);
}

void TransferManager::linkDeleted(const std::string& manifestId)
{
    // The link must already be gone from the token store when this is called, or its own entry
    // would still count. The kept copy is dropped when no other shared link names the manifest.
    if (!linkManifestIds().count(manifestId))
        mLinkManifests.drop(manifestId);
}

// Destinations

Destination TransferManager::addDestination(Destination destination)
{
    const int frozenSeconds = mServer.options().frozenRecvTimeSeconds;
    // A setting of zero or more pins the receive time to that many seconds before now, so 30 gives
    // a time 30,000,000 microseconds back; measure() then leaves it alone. A negative setting
    // turns this off.
    if (frozenSeconds >= 0)
        destination.lastRecvTime = nowMicros() - uint64_t(frozenSeconds) * 1000000;
    std::lock_guard<std::mutex> lock(mMutex);
    mDestinations[destination.destinationId] = destination;
    return destination;
}

std::optional<Destination> TransferManager::destination(const std::string& id) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mDestinations.find(id);
    if (found == mDestinations.end())
        return std::nullopt;
    // Callers get a copy, so they can read it after the lock is released while measure() goes on
    // changing the stored one.
    return found->second;
}

std::vector<Destination> TransferManager::destinations() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<Destination> list;
    for (const auto& [id, destination] : mDestinations)
        list.push_back(destination);
    return list;
}

bool TransferManager::removeDestination(const std::string& id)
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDestinations.erase(id) > 0;
}

bool TransferManager::setDestinationTransport(const std::string& id, const std::string& transport)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mDestinations.find(id);
    if (found == mDestinations.end())
        return false;
    // Transfers carry their own copy of the destination, so those that exist keep the transport
    // they were made with.
    found->second.transport = transport;
    return true;
}

std::optional<Destination> TransferManager::pollDestination(const std::string& id)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mDestinations.find(id);
    if (found == mDestinations.end())
        return std::nullopt;
    // Counted before copying, so the returned destination includes this poll.
    ++found->second.polls;
    return found->second;
}

// Manifests

std::shared_ptr<const Manifest> TransferManager::addManifest(Manifest manifest)
{
    // Built as const and shared before the lock is taken. Readers may therefore use a manifest
    // without a lock, and replacing or erasing the map entry does not affect those who hold it.
    auto shared = std::make_shared<const Manifest>(std::move(manifest));
    std::lock_guard<std::mutex> lock(mMutex);
    mManifests[shared->manifestId] = shared;
    return shared;
}

std::shared_ptr<const Manifest> TransferManager::manifest(const std::string& id) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mManifests.find(id);
    return found == mManifests.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<const Manifest>> TransferManager::manifests() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::shared_ptr<const Manifest>> list;
    for (const auto& [id, manifest] : mManifests)
        list.push_back(manifest);
    // Newest first; the map itself is ordered by id.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->creationTime > b->creationTime; });
    return list;
}

bool TransferManager::removeManifest(const std::string& id)
{
    // Transfers keep their own reference, so a running transfer is not disturbed.
    mLinkManifests.drop(id);
    std::lock_guard<std::mutex> lock(mMutex);
    return mManifests.erase(id) > 0;
}

// Outgoing transfers

void TransferManager::addTransfer(const std::shared_ptr<SendTransfer>& transfer)
{
    {
        // The sequence number is given under the lock, so two transfers cannot get the same one.
        // The transfer must have a manifest, as the event below reads its id.
        std::lock_guard<std::mutex> lock(mMutex);
        transfer->sequence = mNextSequence++;
        transfer->limiter.setRate(bytesPerSecond(transfer->state().sendRateMax));
        mTransfers[transfer->transferId] = transfer;
    }
    mRecords.save(*transfer);
    const TransferState state = transfer->state();
    recordEvent(*transfer, "transferCreated",
                {{"destinationId", transfer->destination.destinationId},
                 {"manifestId", transfer->manifest->manifestId},
                 {"totalBytes", transfer->totalBytes()},
                 {"requestTime", transfer->requestTime},
                 {"urgency", state.urgency}});
    // Saving and logging above run without the lock, so that writing a record does not hold up
    // other commands. The ticker may therefore have scheduled the transfer already, in which case
    // this call finds it started.
    std::lock_guard<std::mutex> lock(mMutex);
    schedule();
}

// The caller must hold mMutex. transfer() is the variant that locks, and calling that one with the
// lock held would deadlock, as the mutex is not recursive.
std::shared_ptr<SendTransfer> TransferManager::find(const std::string& id) const
{
    const auto found = mTransfers.find(id);
    return found == mTransfers.end() ? nullptr : found->second;
}

std::shared_ptr<SendTransfer> TransferManager::transfer(const std::string& id) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return find(id);
}

std::vector<std::shared_ptr<SendTransfer>> TransferManager::transfers() const
{
    // The list is a snapshot, so callers such as measure() and endTransfersOfEndedLinks() can walk
    // it without the lock and call methods that take it.
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::shared_ptr<SendTransfer>> list;
    for (const auto& [id, transfer] : mTransfers)
        list.push_back(transfer);
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->sequence < b->sequence; });
    return list;
}

bool TransferManager::suspend(const std::string& id, std::string* error)
{
    std::shared_ptr<SendTransfer> transfer = this->transfer(id);
    if (!transfer) {
        *error = kNoSuchTransfer;
        return false;
    }
    bool changed = false;
    // Test and change happen under the transfer's lock, so a job that ends at the same moment
    // cannot have its final status overwritten by "suspended".
    transfer->update([&](TransferState& s) {
        if (isFinalStatus(s.status) || s.status == "suspended")
            return;
        s.status = "suspended";
        s.queuePosition = 0;
        changed = true;
    });
    if (isFinalStatus(transfer->state().status)) {
        *error = "The transfer has already ended.";
        return false;
    }
    // Suspending twice succeeds but leaves a single event, because changed is false the second
    // time.
    if (changed) {
        transfer->control.suspend();
        recordEvent(*transfer, "transferSuspended", {{"suspendTime", nowMicros()}});
        std::lock_guard<std::mutex> lock(mMutex);
        schedule();
    }
    return true;
}

bool TransferManager::resume(const std::string& id, std::string* error)
{
    std::shared_ptr<SendTransfer> transfer = this->transfer(id);
    if (!transfer) {
        *error = kNoSuchTransfer;
        return false;
    }
    bool changed = false;
    transfer->update([&](TransferState& s) {
        if (s.status != "suspended")
            return;
        // A started job still has its thread and goes on sending. One that was suspended in the
        // queue returns to it as "pending" and keeps its old sequence, hence its place among
        // transfers of equal urgency.
        s.status = s.started ? "sending" : "pending";
        changed = true;
    });
    if (changed) {
        transfer->control.resume();
        recordEvent(*transfer, "transferResumed", {{"resumeTime", nowMicros()}});
        std::lock_guard<std::mutex> lock(mMutex);
        schedule();
    }
    // A transfer that was not suspended is left as it is, and the call still counts as a success.
    return true;
}

bool TransferManager::fail(const std::string& id, const std::string& message, std::string* error)
{
    std::shared_ptr<SendTransfer> transfer = this->transfer(id);
    if (!transfer) {
        *error = kNoSuchTransfer;
        return false;
    }
    bool changed = false;
    const uint64_t now = nowMicros();
    // Deciding this under the transfer's lock lets just one caller end it: a second fail(), or one
    // that comes after the job has ended, leaves changed false and records nothing.
    transfer->update([&](TransferState& s) {
        if (isFinalStatus(s.status))
            return;
        s.status = "error";
        s.errorMessage = message;
        s.endTime = now;
        s.queuePosition = 0;
        changed = true;
    });
    if (!changed) {
        *error = "The transfer has already ended.";
        return false;
    }
    // A running job tells the receiver why, then ends; the record shows the end at once.
    transfer->control.cancel(message);
    recordEnd(*transfer);
    {
        // The final status frees the transfer's slot at once, although its thread may still be
        // telling the receiver, so another transfer can start here.
        std::lock_guard<std::mutex> lock(mMutex);
        schedule();
    }
    mChanged.notify_all();
    return true;
}

bool TransferManager::remove(const std::string& id, std::string* error)
{
    std::thread job;
    std::shared_ptr<SendTransfer> transfer;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        transfer = find(id);
        if (!transfer) {
            *error = kNoSuchTransfer;
            return false;
        }
        const std::string status = transfer->state().status;
        if (!isFinalStatus(status) && status != "suspended") {
            *error = "The transfer is still active; suspend or cancel it first.";
            return false;
        }
        // The thread is moved out under the lock, as in reapJobs() and stop(), so exactly one of
        // them gets to join it.
        mTransfers.erase(id);
        if (transfer->thread.joinable())
            job = std::move(transfer->thread);
    }
    transfer->control.cancel("The transfer was deleted.");
    // Unlike fail(), this breaks the connection, so that the join below does not wait for a
    // blocked read or write.
    transfer->interrupt();
    mChanged.notify_all();
    // Joined without mMutex, which the job needs in jobFinished(). This must not be called from
    // the job's own thread, as a thread cannot join itself.
    if (job.joinable())
        job.join();
    // The record goes last: the ending job may still save it, and removing it earlier would let
    // the deleted transfer return at the next start.
    mRecords.remove(id);
    return true;
}

bool TransferManager::setSendRateMax(const std::string& id, double kbps, std::string* error)
{
    std::shared_ptr<SendTransfer> transfer = this->transfer(id);
    if (!transfer) {
        *error = kNoSuchTransfer;
        return false;
    }
    // Zero and negative values are stored as -1, no cap. The limiter is set as well, so a running
    // job gets the new rate without a restart.
    const double rate = kbps > 0 ? kbps : -1.0;
    transfer->update([&](TransferState& s) { s.sendRateMax = rate; });
    transfer->limiter.setRate(bytesPerSecond(rate));
    return true;
}

bool TransferManager::setUrgency(const std::string& id, const std::string& urgency, std::string* error)
{
    std::shared_ptr<SendTransfer> transfer = this->transfer(id);
    if (!transfer) {
        *error = kNoSuchTransfer;
        return false;
    }
    static const char* const kNames[] = {"critical", "high", "medium", "low", "idle"};
    // Refused here, because urgencyRank() would quietly treat an unknown name as "medium".
    if (std::find(std::begin(kNames), std::end(kNames), urgency) == std::end(kNames)) {
        *error = "Unknown urgency \"" + urgency + "\"; use critical, high, medium, low or idle.";
        return false;
    }
    transfer->update([&](TransferState& s) { s.urgency = urgency; });
    // The change is recorded at once, so that the log shows when it happened.
    recordEvent(*transfer, "transferUpdated",
                {{"urgency", urgency}, {"bytesAcked", transfer->bytesAcked.load()}});
    // Urgency decides the order of the queue. A transfer that already runs is not stopped to make
    // room for a more urgent one.
    std::lock_guard<std::mutex> lock(mMutex);
    schedule();
    return true;
}

std::shared_ptr<SendTransfer> TransferManager::waitUntilFinal(const std::string& id)
{
    std::unique_lock<std::mutex> lock(mMutex);
    std::shared_ptr<SendTransfer> transfer;
    // The API server stops its connections before the transfers stop, so a waiting command
    // also watches the server's stop request.
    const auto done = [&] {
        // Looked up again on each check, so a transfer removed in the meantime ends the wait and
        // null is returned.
        transfer = find(id);
        return mStopping || mServer.stopRequested() || !transfer || transfer->isFinal();
    };
    // The wait returns false after 200 ms without a result and is then repeated, so a stop request
    // is seen even if nobody signals mChanged.
    while (!mChanged.wait_for(lock, std::chrono::milliseconds(200), done)) {
    }
    return mStopping || mServer.stopRequested() ? nullptr : transfer;
}

// Scheduling and jobs

void TransferManager::schedule()
{
    // The caller must hold mMutex. It stays held throughout, so the slots counted below cannot be
    // given away twice.
    if (mStopping)
        return;
    const SchedulerSettings limits = mServer.config().snapshot().scheduler;
    // A limit of zero counts as one, or no transfer would ever start.
    const uint32_t maxRunning = std::max<uint32_t>(1, limits.maxConcurrentTransfers);
    const uint32_t maxPerDestination = std::max<uint32_t>(1, limits.maxTransfersPerDestination);
    uint32_t running = 0;
    std::map<std::string, uint32_t> perDestination;
    std::vector<std::shared_ptr<SendTransfer>> queued;
    for (const auto& [id, transfer] : mTransfers) {
        const TransferState state = transfer->state();
        const std::string key = receiverKey(transfer->destination);
        // A started transfer that is suspended still takes up a slot, since its job is alive. One
        // that has failed does not, even if its thread has yet to finish.
        if (state.started && !transfer->jobDone && !isFinalStatus(state.status)) {
            ++running;
            ++perDestination[key];
        } else if (isQueued(state)) {
            queued.push_back(transfer);
        }
    }
    // Example: with one free slot and low (sequence 4), high (7) and medium (5) queued, the order
    // is high, medium, low. If their destinations have room, high starts, medium gets position 1
    // and low position 2.
    std::sort(queued.begin(), queued.end(), [](const auto& a, const auto& b) {
        const int rankA = urgencyRank(a->state().urgency);
        const int rankB = urgencyRank(b->state().urgency);
        return rankA != rankB ? rankA < rankB : a->sequence < b->sequence;
    });
    int32_t position = 0;
    for (const auto& transfer : queued) {
        const std::string key = receiverKey(transfer->destination);
        // A transfer held back by its destination's limit does not block the line; a later one for
        // another receiver may still start. perDestination[key] begins at zero for a receiver not
        // yet seen.
        if (running < maxRunning && perDestination[key] < maxPerDestination) {
            ++running;
            ++perDestination[key];
            startJob(transfer);
            continue;
        }
        ++position;
        transfer->update([&](TransferState& s) {
            s.status = "waiting";
            s.queuePosition = position;
            s.limitedBy = "schedulerQueue";
        });
    }
}

// Called by schedule() with mMutex held. The state is changed before the thread exists, so the
// next schedule() counts this transfer as running and does not queue it again.
void TransferManager::startJob(const std::shared_ptr<SendTransfer>& transfer)
{
    transfer->update([](TransferState& s) {
        s.started = true;
        s.queuePosition = 0;
        s.status = "sending";
        s.limitedBy = "measuring";
    });
    SendJobContext context;
    context.serverId = mServerId;
    context.serverLimiter = &mOutgoingLimiter;
    context.resolver = &mServer.resolver();
    context.socketBuffer = static_cast<int>(mServer.options().dataBufferBytes);
    context.reverseReceivers = &mReverseReceivers;
    context.dataPort = mReceiver.port();
    // The callback holds a reference to the transfer, so it outlives its removal from mTransfers
    // for as long as the job runs.
    context.finished = [this, transfer] { jobFinished(transfer); };
    // Assigned while mMutex is held. A job that ends at once waits for that lock in jobFinished(),
    // and reapJobs() cannot look at the thread before it is in place.
    transfer->thread = std::thread([transfer, context = std::move(context)] { runSendJob(*transfer, context); });
}

// Runs on the job's own thread, which therefore cannot be joined here; that is left to reapJobs(),
// remove() or stop(). The end is recorded unless the transfer is cancelled and its error message
// equals the cancel reason, which is the state fail() leaves behind.
void TransferManager::jobFinished(const std::shared_ptr<SendTransfer>& transfer)
{
    // A transfer failed by a command has recorded its end already.
    if (!transfer->control.cancelled() || transfer->state().errorMessage != transfer->control.cancelReason())
        recordEnd(*transfer);
    // Set after the end is recorded and before scheduling: from here on the slot counts as free
    // and reapJobs() may join the thread.
    transfer->jobDone = true;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        schedule();
    }
    mChanged.notify_all();
}

void TransferManager::reapJobs()
{
    std::vector<std::thread> finished;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto& [id, transfer] : mTransfers) {
            if (transfer->jobDone && transfer->thread.joinable())
                finished.push_back(std::move(transfer->thread));
        }
    }
    // jobDone is set before the job takes mMutex for the last time, so joining under the lock
    // could wait for a thread that waits for the lock.
    for (std::thread& job : finished)
        job.join();
}

// Read again on each tick, so a changed setting takes hold without a restart. An inactive limit
// sets the rate to 0; an active one of 80,000 kbit/s sets 10,000,000 bytes per second.
void TransferManager::applyBandwidthLimits()
{
    const BandwidthSettings bandwidth = mServer.config().snapshot().bandwidth;
    mOutgoingLimiter.setRate(bandwidth.outgoingLimitActive ? bytesPerSecond(bandwidth.outgoingRateLimit) : 0);
    mIncomingLimiter.setRate(bandwidth.incomingLimitActive ? bytesPerSecond(bandwidth.incomingRateLimit) : 0);
}

// The steps down to the link check lock mMutex themselves, so the lock is taken after them.
// Scheduling comes last and can use the slots that ending those transfers has freed; it also picks
// up changed scheduler settings.
void TransferManager::tick()
{
    reapJobs();
    mReceiver.reap();
    mRegistrations.reap();
    applyBandwidthLimits();
    const uint64_t now = nowMicros();
    measure(now);
    measureIncoming(now);
    endTransfersOfEndedLinks(now);
    std::lock_guard<std::mutex> lock(mMutex);
    pruneIncoming(now);
    schedule();
}

// A link's holder had the owner's leave for as long as the link lived: once it is deleted or has
// expired, the transfers started through it end too.
void TransferManager::endTransfersOfEndedLinks(uint64_t now)
{
    const auto ended = [&](const std::string& token) {
        // An empty token means that an account started the transfer, so no link can end it.
        if (token.empty())
            return false;
        const std::optional<TokenRecord> record = mServer.tokens().find(token);
        return !record || record->expired(now);
    };
    for (const std::shared_ptr<SendTransfer>& transfer : transfers()) {
        std::string error;
        // fail() checks again for a final status, so a transfer that ends between the two calls is
        // left alone and its error text can be ignored.
        if (!transfer->isFinal() && ended(transfer->linkToken))
            fail(transfer->transferId, kLinkEnded, &error);
    }
    for (const std::shared_ptr<RecvTransfer>& transfer : incoming()) {
        const std::string status = transfer->state().status;
        // Here the cancellation alone is set; the status is left to the receiving side. The check
        // for an earlier cancellation spares the link lookup on later ticks.
        if ((status == "receiving" || status == "suspended") && !transfer->control.cancelled()
            && ended(transfer->info.linkToken))
            transfer->control.cancel(kLinkEnded);
    }
}

// Rates, loads and the periodic events

void TransferManager::measure(uint64_t now)
{
    // The new samples go into a fresh map that replaces mSamples at the end, so entries of ended
    // or removed transfers disappear without a search.
    std::map<std::string, TransferSample> samples;
    std::map<std::string, double> destinationRates;
    for (const std::shared_ptr<SendTransfer>& transfer : transfers()) {
        const TransferState state = transfer->state();
        if (!state.started || isFinalStatus(state.status))
            continue;
        TransferSample current {now,
                        transfer->bytesSent,
                        transfer->bytesAcked,
                        transfer->bytesRead,
                        transfer->readMicros,
                        transfer->ackWaitMicros,
                        transfer->capWaitMicros};
        const auto previous = mSamples.find(transfer->transferId);
        // A first sample has nothing to compare with, so it yields no rate and no event.
        if (previous == mSamples.end()) {
            samples[transfer->transferId] = current;
            continue;
        }
        // The older sample is carried over until a second has passed. With ticks 250 ms apart, a
        // sample from time 0 is kept at 250, 500 and 750 ms and compared at about 1000 ms.
        if (now - previous->second.time < kUpdateIntervalMicros) {
            samples[transfer->transferId] = previous->second;
            continue;
        }
        recordUpdate(*transfer, previous->second, current);
        // The state is read again because recordUpdate() has just stored the new throughput. Two
        // transfers of 4000 and 6000 kbit/s measured in this pass give their destination 10,000.
        destinationRates[transfer->destination.destinationId] += transfer->state().throughputKbps;
        samples[transfer->transferId] = current;
    }
    mSamples.swap(samples);

    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& [id, transfer] : mTransfers) {
        const auto destination = mDestinations.find(transfer->destination.destinationId);
        // The destination may have been removed while its transfers go on with their own copy.
        if (destination == mDestinations.end())
            continue;
        const TransferState state = transfer->state();
        if (!state.receiverServerId.empty())
            destination->second.lastDestinationServerId = state.receiverServerId;
        if (state.status == "sending") {
            destination->second.lastSendTime = now;
            if (mServer.options().frozenRecvTimeSeconds < 0)
                destination->second.lastRecvTime = now;
        }
    }
    for (auto& [id, destination] : mDestinations) {
        const auto rate = destinationRates.find(id);
        // A destination without a measurement in this pass keeps its last average.
        if (rate != destinationRates.end())
            destination.sendRateAverage = rate->second;
    }
}

void TransferManager::recordUpdate(SendTransfer& transfer, const TransferSample& previous, const TransferSample& current)
{
    const SampleRates rates = ratesBetween(previous, current);
    const double sendRate = rates.send; // bytes/s
    const double ackRate = rates.ack;
    const double readRate = rates.read;
    const double readLoad = rates.readLoad;
    const double ackLoad = rates.ackLoad;
    const double capLoad = rates.capLoad;
    const double cap = transfer.limiter.rate();
    const double serverCap = mOutgoingLimiter.rate();

    const TransferState state = transfer.state();
    // The first match wins. With a cap load of 35 and an acknowledgement load of 60 the result is
    // "rateCap", although the second threshold is passed as well. The limits are exclusive, so a
    // cap load of exactly 30 does not count.
    std::string limitedBy = "fullSpeed";
    if (state.status == "suspended" || state.status == "held")
        limitedBy = "notMeasured";
    else if (capLoad > 30)
        limitedBy = "rateCap";
    else if (ackLoad > 50)
        limitedBy = "destinationWrite";
    else if (readLoad > 50)
        limitedBy = "sourceRead";
    transfer.update([&](TransferState& s) {
        // From bytes per second to kbit/s: 1,000,000 becomes 8000. The event below keeps bytes per
        // second.
        s.sendRateKbps = sendRate * 8 / 1000;
        s.throughputKbps = ackRate * 8 / 1000;
        if (s.status != "waiting")
            s.limitedBy = limitedBy;
    });

    std::vector<std::pair<std::string, TransferEvent::Value>> details = {
        {"startTime", state.startTime},
        {"bytesAcked", current.acked},
        {"bytesSent", current.sent},
        {"totalBytes", transfer.totalBytes()},
        {"transferSendRate", sendRate},
        {"transferThroughputRate", ackRate},
        {"transferFileReadRate", readRate},
        {"transferNetSendRate", sendRate},
        {"receiverRateBps", ackRate},
        {"pipeFillPct", 100.0 - ackLoad},
        {"sourceLoadPct", readLoad},
        {"destinationLoadPct", ackLoad},
        {"packetLossPct", 0.0},
        {"packetLossBufferPct", 0.0},
        {"senderHostLoadPct", 0.0},
        {"schedWaitPct", 0.0},
        {"limitedBy", limitedBy},
        {"urgency", state.urgency},
        {"sharing", false},
        {"status", state.status},
    };
    // With both caps set the smaller one holds; with one of them 0, max() picks the other. A
    // transfer cap of 500,000 and a server cap of 1,000,000 give 500,000 with source "transfer",
    // and equal caps name the transfer too. If neither is set, both details are left out.
    const double effectiveCap = cap > 0 && serverCap > 0 ? std::min(cap, serverCap) : std::max(cap, serverCap);
    if (effectiveCap > 0) {
        details.emplace_back("effectiveRateCapBps", effectiveCap);
        details.emplace_back("rateCapSource", std::string(cap > 0 && (serverCap <= 0 || cap <= serverCap) ? "transfer" : "server bandwidth limit"));
    }
    recordEvent(transfer, "transferUpdated", std::move(details));
    mRecords.save(transfer);
}

// The state must already be final with its end time set. fail() calls this for a transfer ended by
// a command, jobFinished() for one that ended by itself.
void TransferManager::recordEnd(const SendTransfer& transfer)
{
    const TransferState state = transfer.state();
    // A transfer that ended before it started reports its end time as the start, so its duration
    // is zero.
    std::vector<std::pair<std::string, TransferEvent::Value>> details = {
        {"startTime", state.startTime == kUnsetTime ? state.endTime : state.startTime},
        {"endTime", state.endTime},
        {"bytesAcked", transfer.bytesAcked.load()},
        {"bytesSent", transfer.bytesSent.load()},
        {"totalBytes", transfer.totalBytes()},
        {"status", state.status},
        {"urgency", state.urgency},
    };
    if (!state.errorMessage.empty())
        details.emplace_back("errorMessage", state.errorMessage);
    recordEvent(transfer, "transferUpdated", std::move(details));
    mRecords.save(transfer);
}

void TransferManager::recordEvent(const SendTransfer& transfer, const char* name,
                                  std::vector<std::pair<std::string, TransferEvent::Value>> details)
{
    TransferEvent event;
    event.name = name;
    event.transferId = transfer.transferId;
    event.owner = transfer.owner;
    event.linkToken = transfer.linkToken;
    event.details = std::move(details);
    mEvents.append(std::move(event));
}

// Incoming transfers

std::shared_ptr<RecvTransfer> TransferManager::registerIncoming(const RecvTransferInfo& info)
{
    // Returns null, a refusal, while stopping or when a transfer of the same id is still active.
    // An ended one is replaced, so the same id can be received again.
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStopping)
        return nullptr;
    const auto found = mIncoming.find(info.transferId);
    if (found != mIncoming.end()) {
        const std::string status = found->second->state().status;
        if (status != "complete" && status != "error")
            return nullptr;
    }
    auto transfer = std::make_shared<RecvTransfer>(info);
    mIncoming[info.transferId] = transfer;
    pruneIncoming(nowMicros());
    return transfer;
}

void TransferManager::pruneIncoming(uint64_t now)
{
    // The caller must hold mMutex. The ids are gathered before anything is erased, so the map does
    // not change while it is being examined.
    for (const std::string& id : incomingToDrop(mIncoming, now, mIncomingBudget))
        mIncoming.erase(id);
}

std::vector<std::shared_ptr<RecvTransfer>> TransferManager::incoming() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::shared_ptr<RecvTransfer>> list;
    for (const auto& [id, transfer] : mIncoming)
        list.push_back(transfer);
    return list;
}

void TransferManager::measureIncoming(uint64_t now)
{
    std::map<std::string, std::pair<uint64_t, uint64_t>> samples;
    for (const std::shared_ptr<RecvTransfer>& transfer : incoming()) {
        const uint64_t written = transfer->bytesWritten;
        const auto previous = mIncomingSamples.find(transfer->info.transferId);
        // Same scheme as in measure(): the first sample yields no rate, and a sample younger than
        // a second is carried over.
        if (previous != mIncomingSamples.end() && now - previous->second.first < kUpdateIntervalMicros) {
            samples[transfer->info.transferId] = previous->second;
            continue;
        }
        if (previous != mIncomingSamples.end()) {
            // The last step turns bytes per second into kbit/s, so 250,000 becomes 2000.
            const double kbps = counterRate(previous->second.second, written, now - previous->second.first) * 8 / 1000;
            transfer->update([&](RecvTransferState& s) { s.rateKbps = kbps; });
        }
        samples[transfer->info.transferId] = {now, written};
    }
    mIncomingSamples.swap(samples);
}

bool TransferManager::suspendIncoming(const std::string& id, std::string* error)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mIncoming.find(id);
    if (found == mIncoming.end()) {
        *error = kNoSuchTransfer;
        return false;
    }
    bool active = false;
    found->second->update([&](RecvTransferState& s) {
        // Suspending again is accepted; any status other than these two is reported as ended.
        active = s.status == "receiving" || s.status == "suspended";
        if (active)
            s.status = "suspended";
    });
    if (!active) {
        *error = "The transfer has already ended.";
        return false;
    }
    found->second->control.suspend();
    return true;
}

bool TransferManager::resumeIncoming(const std::string& id, std::string* error)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mIncoming.find(id);
    if (found == mIncoming.end()) {
        *error = kNoSuchTransfer;
        return false;
    }
    // The status changes just for a suspended transfer, so an ended one keeps its result, and the
    // call still succeeds.
    found->second->update([](RecvTransferState& s) {
        if (s.status == "suspended")
            s.status = "receiving";
    });
    found->second->control.resume();
    return true;
}

void TransferManager::forgetIncoming(const std::string& id)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // An unknown id is ignored. The receiver's own reference keeps the object alive after the
    // entry is gone.
    mIncoming.erase(id);
}

bool TransferManager::removeIncoming(const std::string& id, std::string* error)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mIncoming.find(id);
    if (found == mIncoming.end()) {
        *error = kNoSuchTransfer;
        return false;
    }
    const std::string status = found->second->state().status;
    if (status == "receiving") {
        *error = "The transfer is still active; suspend or cancel it first.";
        return false;
    }
    // A suspended transfer is ended; its sender learns it from the closed connection.
    found->second->control.cancel("The receiver deleted the transfer.");
    // The cancellation comes before the erase, because afterwards no command could reach the
    // transfer by its id to wake it.
    mIncoming.erase(found);
    return true;
}
