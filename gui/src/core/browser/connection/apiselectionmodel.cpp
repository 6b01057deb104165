/*
 * Keeps one bundle per Location in mApiMap, moves it between not connected, connecting and
 * connected, and tells the rest of the panel by signals. connectLocation starts an attempt whose
 * outcome comes back through watchAttempt to onConnected or disconnectLocation, while
 * selectLocation only switches, loads and announces. mState follows the selected bundle, and the
 * reconnect timer uses it to notice a loss. Some calls wait for the server while other work runs,
 * so a bundle pointer held across them has to be looked up again. setLocationModel has to come
 * first, as much of the code uses the model unchecked.
 */
#include "core/browser/connection/apiselectionmodel.h"

#include "arch/Logger.h"
#include "core/browser/connection/apiconnectionthread.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/common/localserver.h"
#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"
#include "core/locations/pairlocationrequest.h"

#include <QCoreApplication>
#include <QPointer>

using namespace connection_state;

namespace {

const QString kReconnectReason = QStringLiteral("Reconnect requested");

} // namespace

ApiSelectionModel::ApiSelectionModel(QObject* parent)
    : QObject(parent)
{
    StatusHub::relay(this);

    // With the defaults a lost connection gets up to 12 attempts, at least 5 seconds apart. The
    // timer runs all the time; a tick with nothing to do returns early.
    mReconnectTimer.setInterval(kDefaultReconnectIntervalMs);
    connect(&mReconnectTimer, &QTimer::timeout, this, &ApiSelectionModel::onReconnectTimer);
    mReconnectTimer.start();
}

ApiSelectionModel::~ApiSelectionModel()
{
    mReconnectTimer.stop();
    mPairRequests.clear();
    mApiMap.clear();
}

void ApiSelectionModel::setReconnectInterval(int ms)
{
    mReconnectTimer.setInterval(ms);
}

void ApiSelectionModel::setLocationModel(LocationModel* model)
{
    // A second call would connect the change signals twice and leave those of the first model in
    // place.
    Q_ASSERT(model && !mLocationModel);
    mLocationModel = model;
    connect(model, &LocationModel::locationAdded, this, &ApiSelectionModel::addLocation);
    connect(model, &LocationModel::locationAboutToBeDeleted, this, &ApiSelectionModel::onLocationAboutToBeDeleted);
    // A change of address, port, login or identity only ends the connection made with the old
    // data; no new attempt is started here. The remembered folder is kept.
    connect(model, &LocationModel::addressChanged, this, [this](const Location::ID& id) {
        disconnectLocation(id, QStringLiteral("Server address has changed"), false);
    });
    connect(model, &LocationModel::apiControlPortChanged, this, [this](const Location::ID& id) {
        disconnectLocation(id, QStringLiteral("API Control Port has changed"), false);
    });
    connect(model, &LocationModel::loginChanged, this, [this](const Location::ID& id) {
        disconnectLocation(id, QStringLiteral("Login credentials have changed"), false);
    });
    connect(model, &LocationModel::verifyHostIdentityChanged, this, [this](const Location::ID& id) {
        disconnectLocation(id, QStringLiteral("Location identity has changed"), false);
    });
    connect(model, &LocationModel::hostIdentityChanged, this, [this](const Location::ID& id) {
        disconnectLocation(id, QStringLiteral("Location identity has changed"), false);
    });
    connect(model, &LocationModel::locationSandboxMappingUpdated, this, &ApiSelectionModel::onSandboxMappingUpdated);
    populate();
}

void ApiSelectionModel::populate()
{
    // The bundles are about to go, so the links to the selected browser model are cut first. The
    // selection stays null until selectLocation is called again.
    cutSelectedConnections();
    mApiMap.clear();
    mSelectedId = Location::ID();
    mState = NotConnected;
    const int rows = mLocationModel->rowCount();
    if (rows == 0)
        return;

    // Row 0 is taken to be the local Location; the loop below adds the rows from 1 on.
    const Location::ID localId = mLocationModel->index(0, 0).data(LocationModel::IdRole).value<Location::ID>();
    mApiMap.try_emplace(localId, localId);
    for (int row = 1; row < rows; ++row)
        addLocation(mLocationModel->index(row, 0).data(LocationModel::IdRole).value<Location::ID>());
    // The first listings wait for the server in an event loop of their own: they run in a later
    // turn, not inside whatever is building the panel now.
    mLocalConnectPending = true;
    QMetaObject::invokeMethod(this, [this, localId] { connectLocal(localId); }, Qt::QueuedConnection);
}

// Quietly, as a Location not shown yet; a panel that already shows it hears of it as of one just
// selected.
void ApiSelectionModel::connectLocal(const Location::ID& localId)
{
    // Cleared before the checks, so that an early return does not leave connectLocation refusing
    // the local Location for good.
    mLocalConnectPending = false;
    Models* bundle = models(localId);
    LocalServer* server = LocalServer::sSingleton;
    Location location;
    if (!server || !bundle || bundle->api() || !LocationModel::copyById(localId, location))
        return;
    // The local Location uses the connection that the local server already holds, so no thread,
    // login or sandbox query is involved.
    bundle->onConnected(location, server->serverUid(), false, server->connection());
    // The first listings wait for the server while other work runs: the selection may be another.
    bundle = models(localId);
    if (bundle && mSelectedId == localId)
        announceSelected(*bundle);
}

void ApiSelectionModel::addLocation(const Location::ID& id)
{
    // An id already in the map keeps its bundle, and with it any open connection.
    mApiMap.try_emplace(id, id);
}

Models* ApiSelectionModel::models(const Location::ID& id)
{
    // Entries of a std::map do not move, so the pointer stays good while others are added or
    // removed; erasing this Location or calling populate() ends it.
    const auto found = mApiMap.find(id);
    return found == mApiMap.end() ? nullptr : &found->second;
}

FileBrowserModel* ApiSelectionModel::fileBrowserModel(const Location::ID& id) const
{
    const auto found = mApiMap.find(id);
    return found == mApiMap.end() ? nullptr : found->second.browserModel();
}

zx::velmorant::SharedApi ApiSelectionModel::selectedApi() const
{
    return api(mSelectedId);
}

zx::velmorant::SharedApi ApiSelectionModel::api(const Location::ID& id) const
{
    const auto found = mApiMap.find(id);
    return found == mApiMap.end() ? nullptr : found->second.api();
}

bool ApiSelectionModel::hasPairRequest(const Location::ID& id, int mode) const
{
    return mPairRequests.count({id, mode}) != 0;
}

bool ApiSelectionModel::knows(const Location::ID& id) const
{
    return mLocationModel && mLocationModel->findById(id);
}

QString ApiSelectionModel::locationText(const Location::ID& id, const QString& what) const
{
    const Location* location = mLocationModel->findById(id);
    const QString name = location ? location->mName : QString();
    // The name is filled in before the text is added, so a "%1" inside an error text stays as it
    // is. A Location named Lab gives "'Lab' connected"; one no longer in the model gives empty
    // quotes.
    return (QStringLiteral("'%1' ").arg(name) + what).simplified();
}

void ApiSelectionModel::connectLocation(const Location::ID& id)
{
    Models* bundle = models(id);
    Location location;
    // A bundle that is connected, or has an attempt under way, is left alone, so repeated calls do
    // not start a second attempt.
    if (!bundle || bundle->api() || bundle->connectionThread() || !LocationModel::copyById(id, location))
        return;
    // The local Location is about to be connected directly, without an attempt of its own.
    if (mLocalConnectPending && Location::isLocalId(id))
        return;
    if (id == mSelectedId)
        mState = Connecting;
    emit apiConnectionChanged(Connecting, id);
    ApiConnectionThread* thread = bundle->startConnection(location);
    // Watched before it starts, so that even an attempt that fails at once is heard.
    watchAttempt(id, thread);
    emit statusMessage(StatusMessage(locationText(id, tr("waiting for connection..."))));
    thread->start();
}

// The attempt's signals arrive queued, possibly after the attempt was given up (a change of the
// Location, a deletion, a reconnect): only the bundle's current attempt may hand over a
// connection or end one.
void ApiSelectionModel::watchAttempt(const Location::ID& id, ApiConnectionThread* thread)
{
    // Becomes null when the thread is deleted, so a later thread at the same address is not
    // mistaken for this one.
    const QPointer<ApiConnectionThread> source(thread);
    const auto isCurrent = [this, id, source] {
        const Models* bundle = models(id);
        return source && bundle && bundle->connectionThread() == source.data();
    };
    connect(
        thread, &ApiConnectionThread::connected, this,
        [this, isCurrent](const Location::ID& got, const std::string& serverUid, bool sandboxed,
                          zx::velmorant::SharedApi api) {
            if (!isCurrent()) {
                LOG_INFO("Discarding a connection to location %s from an attempt that was given up.",
                         got.toString().toUtf8().constData());
                // The thread's destructor closes only a connection that was not taken, and this
                // one was taken to emit the signal, so it has to be closed here.
                api->disconnect();
                return;
            }
            onConnected(got, serverUid, sandboxed, std::move(api));
        },
        Qt::QueuedConnection);
    connect(
        thread, &ApiConnectionThread::disconnected, this,
        [this, isCurrent](const Location::ID& got, const QString& reason) {
            if (isCurrent())
                disconnectLocation(got, reason, false);
        },
        Qt::QueuedConnection);
}

void ApiSelectionModel::onConnected(const Location::ID& id, const std::string& serverUid, bool userSandboxed,
                                    zx::velmorant::SharedApi api)
{
    Models* bundle = models(id);
    Location location;
    if (!bundle || !LocationModel::copyById(id, location))
        return;
    // Read before the bundle changes, so that "connected" is reported only when the state really
    // becomes connected.
    const Connection before = bundle->state();
    mReconnectPending = false;
    bundle->onConnected(location, serverUid, userSandboxed, std::move(api));
    // The browser's first listings wait for the server while other work runs: the Location may
    // be gone by now.
    bundle = models(id);
    if (!bundle || !knows(id))
        return;

    // Read afresh, because the connection may have been lost again during the listings; then there
    // is no api and no "connected" message.
    Connection state = bundle->state();
    if (bundle->api() && before != Connected)
        emit statusMessage(StatusMessage(locationText(id, tr("connected"))));
    if (id == mSelectedId)
        mState = state;
    emit apiConnectionChanged(state, id);
    if (!bundle->expandStateSaved())
        emit expandRootItem();
    // The local Location needs no pairing with itself, and a pairing that still runs is not
    // started twice.
    if (!Location::isLocalId(id) && !hasPairRequest(id, 0))
        pairWithConnected(location);
}

// Pairing lets the remote server reach this machine, so it is asked for only where the
// connection checked the server's identity.
void ApiSelectionModel::pairWithConnected(const Location& location)
{
    if (!PairLocationRequest::identityChecked(location)) {
        LOG_WARNING("Not pairing with %s: its server identity is not checked, so it is not asked to reach this "
                    "machine.",
                    location.mName.toUtf8().constData());
        return;
    }
    startPairRequest(location.mId, 0);
}

void ApiSelectionModel::disconnectLocation(const Location::ID& id, const QString& reason, bool clearNavigation)
{
    Models* bundle = models(id);
    if (!bundle)
        return;
    // Taken before the cut: a failed attempt counts as connecting and gets a warning, while a
    // Location that was already down gets none. apiConnectionChanged is sent in both cases.
    const Connection before = bundle->state();
    bundle->disconnect();
    if (clearNavigation) {
        if (Location* location = mLocationModel->findById(id))
            location->mNavigation = boost::filesystem::path();
    }
    if (before != NotConnected) {
        const QString text = locationText(id, tr("has disconnected") + QStringLiteral(": %1").arg(reason));
        emit statusWarning(StatusMessage(text, tr("Click to edit Location"),
                                         QStringLiteral("editLocation:%1").arg(id.toString(QUuid::WithBraces))));
    }
    if (id == mSelectedId)
        mState = NotConnected;
    emit apiConnectionChanged(NotConnected, id);
}

void ApiSelectionModel::disconnectIfKnown(const Location::ID& id, const QString& reason)
{
    if (knows(id) && models(id))
        disconnectLocation(id, reason, false);
}

void ApiSelectionModel::onConnectionLost(const Location::ID& id, const QString& reason)
{
    // Both facts are read before disconnectIfKnown, which ends the connection they describe.
    const Models* bundle = models(id);
    const bool wasConnected = bundle && bundle->api();
    // A login whose link is gone cannot be made again: the ticks would only bury the reason.
    const bool loginEnded = bundle && bundle->browserModel()->loginEnded();
    disconnectIfKnown(id, reason);
    // A connection lost under a command (dropped or timed out) is renewed by the ticks, like one
    // a tick finds dead; only the user's own Disconnect is final.
    if (wasConnected && !loginEnded && id == mSelectedId && !Location::isLocalId(id)) {
        // No attempt starts here: the next tick makes the first of the 12.
        mReconnectPending = true;
        mReconnectTriesLeft = kReconnectTries;
    }
}

void ApiSelectionModel::cutSelectedConnections()
{
    // Only the links recorded by followSelected are cut; other connections between the same
    // objects stay.
    for (const QMetaObject::Connection& connection : std::as_const(mSelectedConnections))
        disconnect(connection);
    mSelectedConnections.clear();
}

void ApiSelectionModel::leaveSelected()
{
    cutSelectedConnections();
    Models* bundle = models(mSelectedId);
    if (!bundle)
        return;
    bundle->expandState().clear();
    // Listeners fill the emptied list through the reference while the signal is being sent, so
    // they have to be connected directly; a queued one would come after the state is marked as
    // saved.
    emit savingExpandState(bundle->expandState());
    bundle->setExpandStateSaved(true);
}

void ApiSelectionModel::followSelected(Models& bundle)
{
    FileBrowserModel* model = bundle.browserModel();
    const Location::ID id = bundle.locationId();
    mSelectedConnections.append(
        connect(model, &FileBrowserModel::navigationChanged, this, &ApiSelectionModel::onNavigationChanged));
    mSelectedConnections.append(
        connect(model, &FileBrowserModel::apiDisconnected, this, &ApiSelectionModel::onConnectionLost));
    // The signal is sent for Locations other than the selected one too, hence the check of the id.
    // With the model as context, the link ends when the model is destroyed.
    mSelectedConnections.append(
        connect(this, &ApiSelectionModel::apiConnectionChanged, model, [model, id](Connection state, Location::ID got) {
            if (got == id)
                model->setConnectionState(state);
        }));
}

bool ApiSelectionModel::selectLocation(const Location::ID& id)
{
    // False means that nothing changed: the Location is already selected or has no bundle. A
    // switch returns true, even if another selection replaces it during loading.
    if (id == mSelectedId)
        return false;
    Models* bundle = models(id);
    if (!bundle)
        return false;
    // Comes before mSelectedId changes, because leaveSelected uses it to find the bundle being
    // left.
    leaveSelected();
    followSelected(*bundle);
    // Set before loading, so that work running during the load already sees the new selection, and
    // the check afterwards can tell whether it was replaced.
    mSelectedId = id;

    FileBrowserModel* model = bundle->browserModel();
    model->loadCurrentDirectory(false);
    // Loading waits for the server while other work runs, which may select or drop a Location.
    bundle = models(id);
    if (!bundle || mSelectedId != id)
        return true;
    // Listeners get the model before the state and the expansion, which apply to its tree.
    emit fileBrowserModelSelected(model);
    announceSelected(*bundle);
    return true;
}

void ApiSelectionModel::announceSelected(Models& bundle)
{
    // mState still holds the state of the Location shown before. Going from one connected Location
    // to another therefore sends no state change, but the expansion is still restored.
    const Connection state = bundle.state();
    if (state != mState)
        announceState(state);
    if (mState == Connected) {
        if (bundle.expandStateSaved())
            emit restoringExpandState(bundle.expandState());
        else
            emit expandRootItem();
    }
}

void ApiSelectionModel::announceState(Connection state)
{
    mState = state;
    emit apiConnectionChanged(state, mSelectedId);
    // For a Location that is not connected, the last branch sends an empty text, which replaces
    // the message about the Location shown before.
    if (state == Connected)
        emit statusMessage(StatusMessage(locationText(mSelectedId, tr("connected"))));
    else if (state == Connecting)
        emit statusMessage(StatusMessage(locationText(mSelectedId, tr("waiting for connection..."))));
    else
        emit statusMessage(StatusMessage(QString()));
}

void ApiSelectionModel::onReconnectTimer()
{
    // An attempt under way is left to finish, and a tick during it does not use up a try.
    if (mSelectedId.isNull() || Location::isLocalId(mSelectedId) || mState == Connecting)
        return;
    const Models* bundle = models(mSelectedId);
    if (!bundle)
        return;
    if (bundle->api()) {
        if (bundle->browserModel()->connectionAlive()) {
            mReconnectPending = false;
            return;
        }
        mReconnectPending = true;
        // The count is refilled only when a loss is found. disconnectLocation then sets mState to
        // NotConnected, so the following ticks count down and do not refill it.
        mReconnectTriesLeft = kReconnectTries;
    } else if (mState == Connected) {
        // Here the bundle has no connection although the panel still counts as connected, so the
        // loss was not announced yet.
        mReconnectPending = true;
        mReconnectTriesLeft = kReconnectTries;
    }
    if (!mReconnectPending)
        return;
    // The tick that finds a loss sets 12 and makes the first attempt, leaving 11. After the
    // twelfth attempt the count is 0, and the next tick that finds no attempt running ends the
    // series.
    if (mReconnectTriesLeft <= 0) {
        mReconnectPending = false;
        return;
    }
    --mReconnectTriesLeft;
    // A copy, because both calls take the id by reference and send signals, whose listeners may
    // change mSelectedId in between.
    const Location::ID id = mSelectedId;
    // connectLocation does nothing while the bundle holds a connection or an attempt, so the old
    // one has to go first.
    disconnectIfKnown(id, kReconnectReason);
    connectLocation(id);
}

void ApiSelectionModel::onNavigationChanged(const zx::velmorant::RemotePath& path)
{
    // followSelected links only the selected browser model to this slot, so the path belongs to
    // mSelectedId.
    const QModelIndex index = mLocationModel->indexById(mSelectedId, 0);
    mLocationModel->setData(index, QString::fromStdString(path.genericString()), LocationModel::NavigationRole);
}

void ApiSelectionModel::onLocationAboutToBeDeleted(const Location::ID& id)
{
    // Has to happen while the Location is still in the model, because the unpair request is built
    // from its data.
    unpairLocation(id);
    disconnectLocation(id, QStringLiteral("Location has been deleted"), false);
    // Calls already queued run now, while the bundle still exists.
    QCoreApplication::processEvents();
    if (id == mSelectedId) {
        cutSelectedConnections();
        // Reset before the switch, so that selectLocation finds no bundle to leave and saves no
        // expansion for the Location being deleted.
        mSelectedId = Location::ID();
        mState = NotConnected;
        selectLocation(Location::sLocalId);
    }
    // Last, because the steps above still look up the bundle. A reference into the map must not be
    // used after this.
    mApiMap.erase(id);
}

void ApiSelectionModel::onSandboxMappingUpdated(const Location::ID& id, const std::string& serverUid)
{
    // Collected first, because disconnecting and connecting send signals, and a listener that
    // changes mApiMap would upset a loop over it.
    std::vector<Location::ID> affected;
    for (const auto& [bundleId, bundle] : mApiMap) {
        // Besides the Location itself, this takes in connected sandboxed Locations on the same
        // server: if A and B are both sandboxed there, a change to A also drops B, while an
        // unsandboxed C stays connected.
        if (bundleId == id || (bundle.api() && bundle.sandboxed() && bundle.serverUid() == serverUid))
            affected.push_back(bundleId);
    }
    for (const Location::ID& bundleId : affected) {
        // The remembered folder was chosen under the old mapping, so it is cleared too.
        disconnectLocation(bundleId, QStringLiteral("Location sandbox mapping has changed"), true);
        // Only the Location on show is connected again at once; the others stay disconnected until
        // something asks for them.
        if (bundleId == mSelectedId)
            connectLocation(bundleId);
    }
}

void ApiSelectionModel::unpairLocation(const Location::ID& id)
{
    const Location* location = mLocationModel ? mLocationModel->findById(id) : nullptr;
    if (Location::isLocalId(id) || !location)
        return;
    for (int row = 0; row < mLocationModel->rowCount(); ++row) {
        const Location::ID other = mLocationModel->index(row, 0).data(LocationModel::IdRole).value<Location::ID>();
        const Location* candidate = mLocationModel->findById(other);
        if (other == id || Location::isLocalId(other) || !candidate)
            continue;
        // Pairing concerns the server, not the entry: if two Locations have the same address and
        // port, deleting one must not unpair the server the other still uses.
        if (candidate->mAddress == location->mAddress && candidate->mApiControlPort == location->mApiControlPort) {
            LOG_INFO("Not unpairing from %s: another location still points at the same server.",
                     location->mName.toUtf8().constData());
            return;
        }
    }
    // A pairing still under way is stopped first, so that it does not work against the unpairing
    // that follows.
    const auto pairing = mPairRequests.find({id, 0});
    if (pairing != mPairRequests.end())
        pairing->second->stop();
    startPairRequest(id, 1);
}

void ApiSelectionModel::startPairRequest(const Location::ID& id, int mode)
{
    // The request is built from copies, so an unpairing can run on after its Location has left the
    // model.
    Location local;
    Location remote;
    if (!LocationModel::copyById(Location::sLocalId, local) || !LocationModel::copyById(id, remote))
        return;
    std::shared_ptr<PairLocationRequest> request(
        new PairLocationRequest(local, remote, PairLocationRequest::Operation(mode)), AsyncAPIRequest::Deleter());
    const PairKey key(id, mode);
    const QPointer<PairLocationRequest> source(request.get());
    // A replaced request still completes; it must not remove its successor.
    connect(
        request.get(), &AsyncAPIRequest::completed, this,
        [this, key, source] {
            // Runs queued, so that dropping the entry does not destroy the request in the middle
            // of its own signal.
            const auto entry = mPairRequests.find(key);
            if (entry != mPairRequests.end() && source && entry->second.get() == source.data())
                mPairRequests.erase(entry);
        },
        Qt::QueuedConnection);
    // Stored before the start, so that the request is kept alive and hasPairRequest sees it. An
    // earlier request under the same key loses its place here.
    mPairRequests[key] = request;
    // A request that did not start is removed at once; otherwise hasPairRequest would go on
    // reporting it and block later pairings.
    if (!request->startOnce())
        mPairRequests.erase(key);
}
