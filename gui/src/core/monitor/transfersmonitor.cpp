/*
 * Runs one group of four requests per server connection and lets Locations with the same
 * connection share it. mLocationServers maps a Location to a connection key and mServers maps the
 * key to its requests, so the two must be changed in step. Requests work on their own threads and
 * signal through queued connections; the handlers look the key up again and do nothing if the
 * connection has gone. A separate thread merges poll results and wakes this object to publish
 * them. The transfers and the address lookups are read and written under mMutex.
 */
#include "core/monitor/transfersmonitor.h"

#include "arch/Logger.h"
#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"

#include <QThread>

std::shared_ptr<TransfersMonitor> TransfersMonitor::sSingleton;

namespace {

// Hands the request to AsyncAPIRequest::Deleter in place of a plain delete, because releasing it
// has to end a thread that may still be running.
template <typename T>
std::shared_ptr<T> makeRequest(T* request)
{
    return std::shared_ptr<T>(request, AsyncAPIRequest::Deleter());
}

// Gives null while there is no LocationModel, which callers treat like an id that was not found.
const Location* findLocation(const QUuid& id)
{
    return LocationModel::sSingleton ? LocationModel::sSingleton->findById(id) : nullptr;
}

} // namespace

// Qt stores the arguments of a queued signal through its meta-type system, so the types are
// registered under their full names. Running this again for another monitor does no harm.
void registerMonitorMetaTypes()
{
    qRegisterMetaType<monitor::MonitorId>("monitor::MonitorId");
    qRegisterMetaType<monitor::TransfersRef>("monitor::TransfersRef");
    qRegisterMetaType<monitor::RecvTransfersRef>("monitor::RecvTransfersRef");
    qRegisterMetaType<monitor::ManifestFilesRef>("monitor::ManifestFilesRef");
    qRegisterMetaType<monitor::Status>("monitor::Status");
    qRegisterMetaType<monitor::EventLogRef>("monitor::EventLogRef");
    qRegisterMetaType<monitor::TransferChangesRef>("monitor::TransferChangesRef");
}

TransfersMonitor::Server::~Server()
{
    // Each release stops its thread and disposes of the request once it has finished.
    transfersRequest.reset();
    manifestFilesRequest.reset();
    eventLogRequest.reset();
    commandRequest.reset();
}

// Tells whether this connection can see at least what the other sees on the same server. An
// elevated one covers any login there, while an ordinary one covers only an ordinary one with the
// same login. Two elevated connections cover each other, so callers need a tie-break. An empty
// serverId means the server has not been identified, and then nothing is covered.
bool TransfersMonitor::Server::covers(const Server& other) const
{
    if (serverId.empty() || serverId != other.serverId)
        return false;
    return elevated || (!other.elevated && loginFingerprint == other.loginFingerprint);
}

bool TransfersMonitor::Server::isLive() const
{
    return transfersRequest && transfersRequest->isConnected();
}

// The monitor must be owned by a shared_ptr, since startServer hands out weak_from_this, which is
// empty otherwise. The last owner may let go on another thread; the object is then deleted by the
// event loop of its own thread, as a QObject must be.
std::shared_ptr<TransfersMonitor> TransfersMonitor::make()
{
    return std::shared_ptr<TransfersMonitor>(new TransfersMonitor, [](TransfersMonitor* monitor) {
        if (monitor->thread() == QThread::currentThread())
            delete monitor;
        else
            monitor->deleteLater();
    });
}

TransfersMonitor::TransfersMonitor()
    : mTransfersCache(std::make_shared<std::vector<std::shared_ptr<monitor::Transfer>>>())
    , mRecvTransfersCache(std::make_shared<std::vector<std::shared_ptr<monitor::RecvTransfer>>>())
{
    registerMonitorMetaTypes();
    // Connected before the merge thread starts, so its first wake already has a receiver.
    connect(&mMergedWake, &WakeupChannel::woken, this, &TransfersMonitor::publishMerged);
    mMergeThread = std::thread([this] { mergeLoop(); });
    mArrivalWatermark = QDateTime::currentDateTimeUtc();
    mStartTime = QDateTime::currentDateTimeUtc();
    StatusHub::relay(this);
    if (LocationModel* locations = LocationModel::sSingleton) {
        connect(locations, &LocationModel::locationAboutToBeDeleted, this, [this](const QUuid& id) {
            if (findLocation(id))
                unmonitorLocation(id);
        });
        // These changes alter what a connection is made with, so the session has to be opened
        // again.
        connect(locations, &LocationModel::loginChanged, this, [this](const QUuid& id) { restartLocation(id); });
        connect(locations, &LocationModel::addressChanged, this, [this](const QUuid& id) { restartLocation(id); });
        connect(locations, &LocationModel::apiControlPortChanged, this,
                [this](const QUuid& id) { restartLocation(id); });
        connect(locations, &LocationModel::verifyHostIdentityChanged, this,
                [this](const QUuid& id) { restartLocation(id); });
        connect(locations, &LocationModel::hostIdentityChanged, this, [this](const QUuid& id) { restartLocation(id); });
        // A new transport leaves the monitoring session alone; it is passed on to the transfers
        // under way.
        connect(locations, &LocationModel::transportChanged, this, [this](const QUuid& id) { onTransportChanged(id); });
    }
}

TransfersMonitor::~TransfersMonitor()
{
    // Merges not yet begun are dropped; one under way finishes first. The join hands over what
    // the thread merged.
    {
        // The flag is set under the lock so that a thread that tests it under the same lock cannot
        // miss the notify between its test and its wait.
        std::lock_guard<std::mutex> guard(mPollsLock);
        mStopMerging = true;
    }
    mPollsWake.notify_one();
    // Must come before the members go: the thread uses them, and destroying a std::thread that is
    // still joinable ends the program.
    mMergeThread.join();
    mLocationServers.clear();
    for (auto& [key, server] : mServers) {
        for (QObject* request : {static_cast<QObject*>(server->transfersRequest.get()),
                                 static_cast<QObject*>(server->manifestFilesRequest.get()),
                                 static_cast<QObject*>(server->eventLogRequest.get()),
                                 static_cast<QObject*>(server->commandRequest.get())})
            disconnect(request, nullptr, this, nullptr);
        // Results still waiting are dropped; taking them under their locks also orders the
        // queued calls that told of them before this object's end deletes those calls.
        server->transfersRequest->takePolled();
        server->manifestFilesRequest->takeListings();
        server->eventLogRequest->takeUpdates();
    }
    mServers.clear();
}

// The pointer holds only as long as the entry stays in mServers, so look it up anew after anything
// that may remove a server.
TransfersMonitor::Server* TransfersMonitor::serverOf(monitor::MonitorId key) const
{
    const auto it = mServers.find(key);
    return it == mServers.end() ? nullptr : it->second.get();
}

void TransfersMonitor::watchEventLog(const monitor::Transfer& transfer)
{
    if (const Server* server = serverOf(transfer.reportingServer.monitorId))
        server->eventLogRequest->watchTransfer(transfer.transferId);
}

TransferCommandRequest* TransfersMonitor::commandQueue(monitor::MonitorId key) const
{
    const Server* server = serverOf(key);
    return server ? server->commandRequest.get() : nullptr;
}

bool TransfersMonitor::monitorLocation(const QUuid& id)
{
    const Location* location = findLocation(id);
    if (!location)
        return false;
    const monitor::ServerConnection connection = monitor::ServerConnection::of(*location);
    const monitor::MonitorId key = monitor::makeMonitorId(connection);
    // The old connection is left while the map still names it. Overwriting the entry first would
    // lose the old key, and its requests could run on with no Location to stop them.
    if (const auto it = mLocationServers.find(id); it != mLocationServers.end() && it->second != key)
        unmonitorLocation(id);
    mLocationServers[id] = key;
    return startServer(id, connection);
}

// False means the Location is unknown; a known one that was not being monitored still gives true.
bool TransfersMonitor::stopMonitoringLocation(const QUuid& id)
{
    if (!findLocation(id))
        return false;
    unmonitorLocation(id);
    return true;
}

bool TransfersMonitor::startServer(const QUuid& id, const monitor::ServerConnection& connection)
{
    const monitor::MonitorId key = monitor::makeMonitorId(connection);
    // A second Location on the same connection starts no requests; it joins those that run and is
    // announced as added.
    if (const Server* existing = serverOf(key)) {
        if (!(existing->connection == connection)) {
            // Two different logins under one key: never share a session.
            LOG_ERROR("Monitor: connection key collision for %s; not monitoring this Location.",
                      connection.address.c_str());
            // Takes back the entry monitorLocation has just made, so this Location is not counted
            // as a user of the other login's session.
            mLocationServers.erase(id);
            return false;
        }
        emit serverAddedToMonitor(id);
        return true;
    }
    auto server = std::make_shared<Server>();
    server->commandRequest = makeTransferCommandRequest(connection.address, connection.port, connection.credentials,
                                                        connection.identity, connection.check);
    // The request gets a weak pointer because the monitor owns it through mServers. A shared one
    // would form a cycle and keep both alive.
    server->eventLogRequest = makeRequest(new EventLogRequest(connection.address, connection.port,
                                                              connection.credentials, connection.identity,
                                                              connection.check, weak_from_this()));
    server->manifestFilesRequest = makeRequest(new ManifestFilesRequest(
        connection.address, connection.port, connection.credentials, connection.identity, connection.check));
    server->transfersRequest =
        makeRequest(new TransfersRequest(id, key, connection.address, connection.port, connection.credentials,
                                         connection.identity, connection.check, weak_from_this()));
    // Set before the start, so the first poll already knows whether file lists are wanted.
    server->transfersRequest->fileListsWanted = mFileListsWanted;
    server->locationId = id;
    server->key = key;
    server->loginFingerprint = monitor::loginFingerprint(connection.credentials);
    server->connection = connection;
    mServers[key] = server;

    // The key is held by the connection: the queued call carries nothing from the poll thread.
    connect(server->transfersRequest.get(), &TransfersRequest::transfersUpdate, this,
            [this, key] { onPollResults(key); }, Qt::QueuedConnection);
    connect(server->transfersRequest.get(), &TransfersRequest::finished, this, &TransfersMonitor::onServerFinished,
            Qt::QueuedConnection);
    connect(server->manifestFilesRequest.get(), &ManifestFilesRequest::listingsWaiting, this,
            [this, key] { onListingsWaiting(key); }, Qt::QueuedConnection);
    connect(server->eventLogRequest.get(), &EventLogRequest::eventLogsWaiting, this,
            [this, key] { onEventLogsWaiting(key); }, Qt::QueuedConnection);
    connect(server->commandRequest.get(), &TransferCommandRequest::transportPushNote, this,
            [this](const QString& note) { emit statusWarning(StatusMessage(note)); }, Qt::QueuedConnection);

    // Started last, once the signals are connected and the Server is in the map, so early results
    // find their receiver. Wrangler mode is set before each start for the same reason: the request
    // begins with it.
    for (AsyncAPIRequest* request : {static_cast<AsyncAPIRequest*>(server->transfersRequest.get()),
                                     static_cast<AsyncAPIRequest*>(server->manifestFilesRequest.get()),
                                     static_cast<AsyncAPIRequest*>(server->eventLogRequest.get()),
                                     static_cast<AsyncAPIRequest*>(server->commandRequest.get())}) {
        request->setWranglerMode(true);
        request->startOnce();
    }
    emit serverAddedToMonitor(id);
    return true;
}

void TransfersMonitor::onListingsWaiting(monitor::MonitorId key)
{
    // Listings of a connection no longer monitored are dropped with its request.
    if (const Server* server = serverOf(key)) {
        for (ManifestFilesRequest::Listing& listing : server->manifestFilesRequest->takeListings())
            onManifestFilesAvailable(listing.transferId, listing.manifestId, std::move(listing.files),
                                     listing.filesObtained, listing.completeFlagsObtained);
    }
}

void TransfersMonitor::onEventLogsWaiting(monitor::MonitorId key)
{
    if (const Server* server = serverOf(key)) {
        for (EventLogRequest::Update& update : server->eventLogRequest->takeUpdates())
            emit eventLogUpdate(update.transferId, std::move(update.eventLog));
    }
}

void TransfersMonitor::unmonitorLocation(const QUuid& id)
{
    const auto it = mLocationServers.find(id);
    if (it == mLocationServers.end())
        return;
    const monitor::MonitorId key = it->second;
    // Erased before the search below, so the Location that is leaving cannot be chosen as its own
    // heir.
    mLocationServers.erase(it);

    const Location* heir = nullptr;
    for (const auto& [otherId, otherKey] : mLocationServers) {
        // The assignment inside the test is intended: an entry counts only if its Location still
        // exists, and the loop stops at the first that does.
        if (otherKey == key && (heir = findLocation(otherId)))
            break;
    }
    if (!heir) {
        // Entries still under this key belong to Locations that no longer exist, so they go with
        // the connection.
        forgetServerLocations(key);
        if (removeServer(key))
            dropServerRows(key, true);
        return;
    }
    const Server* server = serverOf(key);
    // A restart is needed only when the connection runs under the leaving Location's id. If A
    // opened it and B joined, removing B changes nothing, while removing A drops the rows and
    // starts again under B.
    if (server && server->locationId == id) {
        dropServerRows(key, true);
        removeServer(key);
        startServer(heir->mId, monitor::ServerConnection::of(*heir));
    }
}

void TransfersMonitor::restartLocation(const QUuid& id)
{
    const Location* location = findLocation(id);
    const auto it = mLocationServers.find(id);
    if (!location || it == mLocationServers.end())
        return;
    const monitor::ServerConnection connection = monitor::ServerConnection::of(*location);
    // A changed key means another connection, so monitorLocation moves the Location over and
    // leaves others on the old one undisturbed.
    if (monitor::makeMonitorId(connection) != it->second) {
        monitorLocation(id);
        return;
    }
    // Under the same key the old server has to go first. Otherwise startServer would find it and
    // either keep the old session or refuse the new details as a collision.
    if (serverOf(it->second)) {
        dropServerRows(it->second, true);
        removeServer(it->second);
    }
    startServer(id, connection);
}

// Disconnecting stops new signals, but a call already queued can still arrive. That is why the
// handlers carry a key and not a pointer to the Server. The reference taken here must not be used
// after the erase.
bool TransfersMonitor::removeServer(monitor::MonitorId key)
{
    const auto it = mServers.find(key);
    if (it == mServers.end())
        return false;
    const Server& server = *it->second;
    disconnect(server.transfersRequest.get(), nullptr, this, nullptr);
    disconnect(server.manifestFilesRequest.get(), nullptr, this, nullptr);
    disconnect(server.eventLogRequest.get(), nullptr, this, nullptr);
    disconnect(server.commandRequest.get(), nullptr, this, nullptr);
    mServers.erase(it);
    return true;
}

void TransfersMonitor::forgetServerLocations(monitor::MonitorId key)
{
    std::erase_if(mLocationServers, [key](const auto& entry) { return entry.second == key; });
}

void TransfersMonitor::onServerFinished(monitor::MonitorId key, int exitCode)
{
    Server* server = serverOf(key);
    // A cancelled request was ended on purpose, so it needs neither an error message nor a
    // clean-up here.
    if (!server || exitCode == AsyncAPIRequest::Cancelled)
        return;
    // The request's last results come before its end, as they were made.
    onPollResults(key);
    if (exitCode != AsyncAPIRequest::Success) {
        // Copied now, because removeServer below releases the request that holds the address.
        const QString host = QString::fromStdString(server->transfersRequest->address());
        dropServerRows(key, false);
        emit statusError(StatusMessage(tr("Could not monitor server: %1").arg(host)));
    }
    // Done after success as well as failure: once its polling has ended, the connection is gone
    // and its Locations count as unmonitored until monitorLocation is called again.
    forgetServerLocations(key);
    removeServer(key);
}

void TransfersMonitor::noteServerIdentity(monitor::MonitorId key, const monitor::TransfersRef& transfers,
                                          const monitor::RecvTransfersRef& recvTransfers)
{
    Server* server = serverOf(key);
    if (!server)
        return;
    // One row is enough, as the rows of a poll share their reporting server. Outgoing rows are
    // tried first, then incoming; with both lists empty the identity learned earlier stays.
    const monitor::ReportingServer* reporting = nullptr;
    if (transfers && !transfers->empty())
        reporting = &transfers->front()->reportingServer;
    else if (recvTransfers && !recvTransfers->empty())
        reporting = &recvTransfers->front()->reportingServer;
    if (!reporting)
        return;
    server->serverId = reporting->serverId;
    server->elevated = reporting->elevated;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        if (!reporting->serverId.empty())
            mServerIdLocations[reporting->serverId] = reporting->locationId;
        if (!reporting->address.empty())
            mAddressLocations[reporting->address] = reporting->locationId;
    }
    // Compares with the last logged state, so repeated polls write a line only when the elevation
    // changes.
    if (server->loggedElevated != int32_t(server->elevated)) {
        server->loggedElevated = server->elevated;
        LOG_INFO("Monitor %s: connection is now %s on server %s.", server->transfersRequest->address().c_str(),
                 server->elevated ? "elevated" : "an ordinary user", server->serverId.c_str());
    }
}

bool TransfersMonitor::isSpokenForElsewhere(monitor::MonitorId key) const
{
    const Server* self = serverOf(key);
    if (!self)
        return false;
    for (const auto& [otherKey, other] : mServers) {
        // A connection that is down cannot speak for another, or the rows would be reported by
        // nobody.
        if (otherKey == key || !other->isLive())
            continue;
        // When both cover each other the smaller key wins. Of two elevated connections with keys 5
        // and 9, 9 yields to 5 and 5 keeps speaking; without the comparison both would yield.
        if (other->covers(*self) && (!self->covers(*other) || otherKey < key))
            return true;
    }
    return false;
}

void TransfersMonitor::setFileListsWanted(bool wanted)
{
    if (wanted == mFileListsWanted)
        return;
    // Kept here as well as in the requests, because startServer gives it to connections opened
    // later.
    mFileListsWanted = wanted;
    for (const auto& [key, server] : mServers) {
        if (!server->transfersRequest)
            continue;
        server->transfersRequest->fileListsWanted = wanted;
        // The lists are wanted for a window that opens: read them now, not at the next poll.
        if (wanted)
            server->transfersRequest->wake();
    }
}

void TransfersMonitor::applyYield(monitor::MonitorId key)
{
    const bool yielding = isSpokenForElsewhere(key);
    // Goes through all connections, not just this one: a change in one server's identity or state
    // can decide whether another has to yield.
    for (const auto& [otherKey, server] : mServers) {
        if (!server->transfersRequest)
            continue;
        const bool spoken = isSpokenForElsewhere(otherKey);
        // exchange returns the previous value, so the wake comes only on the step from spoken for
        // to not. That connection must now deliver the rows itself and should not wait for its
        // next poll.
        if (server->transfersRequest->spokenFor.exchange(spoken) && !spoken)
            server->transfersRequest->wake();
    }
    Server* server = serverOf(key);
    if (server && !server->serverId.empty() && int32_t(yielding) != server->loggedYield) {
        server->loggedYield = yielding;
        LOG_INFO("Monitor %s: %s the rows for server %s.", server->transfersRequest->address().c_str(),
                 yielding ? "another Location now speaks for" : "now speaks for", server->serverId.c_str());
    }
}

void TransfersMonitor::onTransportChanged(const QUuid& id)
{
    const Location* changed = findLocation(id);
    // The local Location is one end of each route handled below, so a change to it names no other
    // end.
    if (!changed || Location::isLocalId(id))
        return;
    const Location* local = findLocation(Location::sLocalId);
    const std::string localText = Location::sLocalId.toString().toStdString();
    const std::string changedText = id.toString().toStdString();
    // Filled under mMutex and sent after it is released, so the command queues are never called
    // with the lock held.
    std::vector<std::pair<monitor::MonitorId, std::pair<std::string, TransferCommandRequest::TransportPush>>> pushes;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        std::unordered_set<std::string> formed;
        for (const auto& [transferId, t] : mTransfers) {
            // Relies on the order of the status values: those up to and including Error are passed
            // over. A new status must be placed with this in mind.
            if (t->status <= monitor::Error || t->destination.destinationId.empty() || mWithdrawn.count(transferId))
                continue;
            // Covers both directions between the two Locations: sent by the changed one and
            // received locally, or sent locally and received by the changed one. The receiver
            // supplies the address, while the transport comes from the changed Location in both
            // cases.
            const bool fromChanged = t->reportingServer.locationId == id && t->recvLocationId() == localText;
            const bool fromLocal = t->reportingServer.locationId == Location::sLocalId && t->recvLocationId() == changedText;
            if (!fromChanged && !fromLocal)
                continue;
            const Location* destination = fromChanged ? local : changed;
            if (!destination)
                continue;
            // Transfers from one connection to the same destination need a single push. With
            // monitor 7 and destination "d1" the text is "7/d1"; the second insert of it fails and
            // that transfer is skipped. Another monitor with the same destination still gets its
            // own.
            const std::string dedup = std::to_string(t->reportingServer.monitorId) + "/" + t->destination.destinationId;
            if (!formed.insert(dedup).second)
                continue;
            TransferCommandRequest::TransportPush push;
            push.transport = changed->mTransport.toStdString();
            push.apiVersion = t->reportingServer.apiVersion;
            push.locationName = changed->name();
            const monitor::ServerConnection target = monitor::ServerConnection::of(*destination);
            push.address = target.address;
            push.identity = target.identity;
            push.check = target.check;
            push.port = target.port;
            pushes.push_back({t->reportingServer.monitorId, {t->destination.destinationId, push}});
        }
    }
    for (const auto& [key, push] : pushes) {
        // The connection may have no queue any more, and its push is then dropped.
        if (TransferCommandRequest* queue = commandQueue(key))
            queue->pushTransport(push.first, push.second);
    }
}
