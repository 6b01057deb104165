/*
 * Carries configuration commands from the owner's thread to a worker thread and brings the
 * outcomes back. The owner queues a command under the mutex; run() takes one at a time,
 * runCommand() opens and logs in an own connection when it has to, and dispatch() hands the
 * command to the method for its type. Those methods never emit directly: they post the emit
 * through toOwner(). A refusal by the server arrives as a false return with a message, and an
 * APIError is caught in runCommand() and becomes the same kind of failure signal. Once the thread
 * ends, the handlers from watchEnd() deliver what is left and delete the object.
 */
#include "core/serverconfig/serverconfigrequest.h"

#include "core/common/localserver.h"
#include "core/watchfolders/syncexpiry.h"

#include "arch/Logger.h"
#include "arch/Secret.h"

#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

using zx::velmorant::API;
using zx::velmorant::APIError;
using zx::velmorant::APIResponse;

// Nothing here logs a request or a response: sandbox roots carry share passwords and S3 keys.

namespace {

constexpr int kKeepAliveSeconds = 20;
// Lowest apiVersion for which the matching list is requested. Below 32 getWranglers() reports a
// failure; below 49 getTransportRoutes() reports success without a node.
constexpr int32_t kWranglersApiVersion = 32;
constexpr int32_t kTransportRoutesApiVersion = 49;

QString messageOf(const APIResponse& response)
{
    return QString::fromStdString(response.message);
}

// The response is a local of the worker's method and may be gone by the time the owner runs the
// posted signal, so the node goes out under shared ownership.
std::shared_ptr<qv::JsonNode> copyOf(const APIResponse& response)
{
    return std::make_shared<qv::JsonNode>(response.returnValue);
}

int32_t apiVersionOf(const APIResponse& info)
{
    // Starting from 0 makes a reply that leaves the value untouched count as older than both
    // version limits.
    int32_t version = 0;
    info.returnValue.get("apiVersion", version);
    return version;
}

} // namespace

// Only the flags count, not the values: a rate changed without bandwidthChanged is no change here,
// and commit() goes by the same flags.
bool ServerConfigRequest::ServerStateChanges::isEmpty() const
{
    return sandboxChanges.empty() && !externalAddressChanged && !bandwidthChanged && !schedulerChanged
        && !routesChanged;
}

ServerConfigRequest::Command::Command(CommandType commandType)
    : type(commandType)
{
}

ServerConfigRequest::ServerConfigRequest(std::string host, uint16_t port, const LoginCredentials& credentials,
                                         std::string identity, zx::velmorant::CertificateCheck check)
    : mHost(std::move(host)), mPort(port), mCredentials(credentials), mIdentity(std::move(identity)), mCheck(check)
{
    // Connected during construction, before the thread can be started, so its end cannot be
    // missed.
    watchEnd();
}

ServerConfigRequest::ServerConfigRequest()
{
    if (LocalServer::sSingleton)
        mSharedApi = LocalServer::sSingleton->connection();
    watchEnd();
}

// Two handlers for the same signal, run in this order: the worker emits finished(), which queues
// the first handler for the owner and then runs the second at once on the worker, publishing mEnd.
// Later the owner's event loop runs the first, which receives what was published.
void ServerConfigRequest::watchEnd()
{
    // Results the thread left before its end reach the owner before the request goes.
    connect(
        this, &QThread::finished, this,
        [this] {
            // finished() is emitted from the ending thread while it is still winding down; wait()
            // lets it end completely before the object is read and deleted.
            wait();
            mEnd.receive();
            mOwnerCalls.runPending();
            // The object must be created with new, and a plain pointer to it must not be used once
            // control has returned to the event loop after this.
            deleteLater();
        },
        Qt::QueuedConnection);
    // Last, so that it follows the queued calls the end posts: they read the object on this thread.
    connect(this, &QThread::finished, this, [this] { mEnd.publish(); }, Qt::DirectConnection);
}

void ServerConfigRequest::toOwner(std::function<void()> call)
{
    mOwnerCalls.post(std::move(call));
}

ServerConfigRequest::~ServerConfigRequest()
{
    // Blocks until run() has returned, because the worker uses the members. It does not ask the
    // thread to end: a thread still waiting for commands needs stop() first.
    wait();
    mEnd.receive();
}

void ServerConfigRequest::stop()
{
    // The flag is set under the same mutex that takeCommand() holds while it checks it. Without
    // the lock the notification could fall between that check and the wait, and the thread would
    // sleep on.
    std::unique_lock<std::mutex> locker(mMutex);
    requestInterruption();
    mCondition.notify_all();
}

bool ServerConfigRequest::waitForEnd(QDeadlineTimer deadline)
{
    if (!wait(deadline))
        return false;
    mEnd.receive();
    return true;
}

// May be called before the thread is started; the command then waits in the list until run() takes
// it.
void ServerConfigRequest::enqueue(Command command)
{
    std::unique_lock<std::mutex> locker(mMutex);
    mCommands.push_back(std::move(command));
    mCondition.notify_all();
}

void ServerConfigRequest::addWatchFolder(WatchFolderEntryPtr entry)
{
    Command command(RegisterSyncFolder);
    command.entry = std::move(entry);
    enqueue(std::move(command));
}

void ServerConfigRequest::commitServerState()
{
    // With nothing to send, the signal is emitted from inside this call, so a receiver connected
    // directly runs before it returns. Otherwise the answer comes later, from the worker.
    if (mPending.isEmpty()) {
        emit serverStateCommitted(true, QString());
        return;
    }
    Command command(CommitServerState);
    // Assigns only the base part of the command and leaves its type alone. It is a copy, so later
    // edits by the owner do not reach the queued commit. mPending itself is not cleared, so a
    // second call sends the same groups again.
    static_cast<ServerStateChanges&>(command) = mPending;
    enqueue(std::move(command));
}

void ServerConfigRequest::run()
{
    // Held for the whole loop, so one login serves the commands that follow while the connection
    // stays up.
    const zx::velmorant::SharedApi api = mSharedApi ? mSharedApi : zx::velmorant::makeSharedApi();
    std::list<Command> taken;
    while (takeCommand(taken)) {
        runCommand(*api, taken.front());
        // Has to come after the command has run, since the methods read the entry, and before
        // clear(), which would otherwise drop the reference on this thread.
        releaseEntry(taken.front());
        taken.clear();
    }
    // Commands still queued stay with the object and go with it on the owner's thread.
}

bool ServerConfigRequest::takeCommand(std::list<Command>& command)
{
    std::unique_lock<std::mutex> locker(mMutex);
    // The loop guards against spurious wake-ups. Interruption is checked again afterwards and wins
    // over a filled queue: with three commands queued and stop() called, none of the three is
    // taken.
    while (mCommands.empty() && !isInterruptionRequested())
        mCondition.wait(locker);
    if (isInterruptionRequested())
        return false;
    // Moves the list node itself, so the command is neither copied nor reallocated and no second
    // reference to its entry arises on this thread.
    command.splice(command.end(), mCommands, mCommands.begin());
    return true;
}

void ServerConfigRequest::runCommand(API& api, Command& command)
{
    try {
        // The shared connection belongs to the local-server handle: never reopened here, so once
        // it is closed each command fails with the connection's own error.
        if (!mSharedApi && !api.connected()) {
            const std::string refusal = open(api);
            // Checked before the refusal, because open() also returns an empty text when it was
            // interrupted halfway. A stopped request ends here without a signal.
            if (isInterruptionRequested())
                return;
            if (!refusal.empty()) {
                // No command runs on a connection whose login or role check failed.
                api.disconnect();
                // Since the connection was dropped, the next queued command connects and logs in
                // again and reports its own failure if that is refused too.
                reportFailure(command.type, QString::fromStdString(refusal), command, false);
                return;
            }
        }
        dispatch(api, command);
    } catch (const APIError& error) {
        // Catches errors from connecting and logging in as well as from the command itself. The
        // last argument tells them apart from a refusal, which matters only for
        // RegisterSyncFolder.
        reportFailure(command.type, QString::fromUtf8(error.what()), command, true);
    }
}

// An empty result means either ready or interrupted, so the caller must look at the interruption
// flag first. The flag is checked between the calls because stop() does not break off a call
// already under way.
std::string ServerConfigRequest::open(API& api)
{
    api.connect(mHost, mPort, kKeepAliveSeconds, mIdentity, mCheck);
    if (isInterruptionRequested())
        return {};
    std::string refusal = login(api);
    if (!refusal.empty() || isInterruptionRequested())
        return refusal;
    if (!api.superuser())
        return "Server administration requires elevated (super user) privileges. Contact your administrator "
               "for assistance.";
    return {};
}

std::string ServerConfigRequest::login(API& api)
{
    if (mCredentials.tokenAuth())
        return "Token users are not permitted to configure servers.";
    if (mCredentials.user().empty() || mCredentials.password().isEmpty())
        return "Missing credentials.";
    // A plain copy that exists only for the login. It is wiped on both ways out: after the answer,
    // and in the catch block when a call throws, before the error travels on to runCommand().
    std::string password = mCredentials.plainPassword();
    const std::string userName = mCredentials.user();
    APIResponse response;
    uint64_t requestId = 0;
    bool accepted = false;
    try {
        // The result is asked for only if the request was sent. Both calls fill the same response,
        // so its message belongs to the step that failed.
        accepted = api.authAsync(&userName, &password, nullptr, nullptr, requestId, &response)
            && api.getRequestResult(requestId, &response);
    } catch (...) {
        qv::secureWipeString(password);
        throw;
    }
    qv::secureWipeString(password);
    if (!accepted)
        return "Failed to authenticate: " + response.message;
    return {};
}

void ServerConfigRequest::dispatch(API& api, Command& command)
{
    switch (command.type) {
    case GetServerInfo:
        getServerData(api, false, command);
        break;
    case GetServerData:
        getServerData(api, true, command);
        break;
    case CommitServerState:
        commit(api, command);
        break;
    case GetWranglers:
        getWranglers(api, command);
        break;
    case AddWrangler:
        addWrangler(api, command);
        break;
    case DeleteWranglers:
        deleteWranglers(api, command);
        break;
    case RegisterSyncFolder:
        registerSyncFolder(api, command);
        break;
    case UnregisterSyncFolder:
        unregisterSyncFolder(api, command);
        break;
    case ResetSyncFolders:
        resetSyncFolders(api, command);
        break;
    case GetTransportRoutes:
        getTransportRoutes(api, command);
        break;
    }
}

// Picks the signal that the command's success would also have used, so that a receiver waiting for
// an answer gets one. The wrangler changes are the exception, with a failure signal of their own.
void ServerConfigRequest::reportFailure(CommandType type, const QString& message, const Command& command,
                                        bool transportFailure)
{
    switch (type) {
    case GetServerInfo:
    case GetServerData:
        toOwner([this, message] { emit serverDataObtained(false, message, nullptr, nullptr); });
        break;
    case CommitServerState:
        toOwner([this, message] { emit serverStateCommitted(false, message); });
        break;
    case GetWranglers:
        toOwner([this, message] { emit wranglersObtained(false, message, nullptr); });
        break;
    case AddWrangler:
    case DeleteWranglers:
        toOwner([this, message] { emit wranglersChangeFailed(message); });
        break;
    case RegisterSyncFolder:
        // The code has three values: 0 for a refusal, 1 for a registered folder (sent by
        // registerSyncFolder()) and 2 for an APIError. A receiver must not treat it as a bool, as
        // 2 would read as success.
        toOwner([this, code = uint8_t(transportFailure ? 2 : 0), message, entry = command.entry] {
            emit watchFolderAdded(code, message, entry);
        });
        break;
    case UnregisterSyncFolder:
        toOwner([this, message, entry = command.entry] { emit watchFolderDeleted(false, message, entry); });
        break;
    case ResetSyncFolders:
        toOwner([this, message] { emit watchFolderReset(false, message); });
        break;
    case GetTransportRoutes:
        toOwner([this, message] { emit transportRoutesObtained(false, message, nullptr); });
        break;
    }
}

void ServerConfigRequest::releaseEntry(Command& command)
{
    if (!command.entry)
        return;
    // thread() is the thread the QThread object lives in, the owner's, and not the one that
    // executes run(). On the worker the two differ and the reference is handed over instead.
    if (thread() == QThread::currentThread()) {
        command.entry.reset();
        return;
    }
    // The posted call holds the reference and is destroyed on the owner's thread, run or not.
    toOwner([entry = std::move(command.entry)]() mutable { entry.reset(); });
}

// Serves two command types. Without mappings the second node is null on success too; with them, a
// refusal of the mappings fails the whole command, and the server info already fetched is not
// delivered.
void ServerConfigRequest::getServerData(API& api, bool withMappings, const Command& command)
{
    APIResponse info;
    if (!api.getServerInfo(&info)) {
        reportFailure(command.type, messageOf(info), command, false);
        return;
    }
    if (!withMappings) {
        toOwner([this, node = copyOf(info)] { emit serverDataObtained(true, QString(), node, nullptr); });
        return;
    }
    APIResponse mappings;
    if (!api.getSandboxMappings(&mappings)) {
        reportFailure(command.type, messageOf(mappings), command, false);
        return;
    }
    toOwner([this, node = copyOf(info), mappingsNode = copyOf(mappings)] {
        emit serverDataObtained(true, QString(), node, mappingsNode);
    });
}

// The steps go in their fixed order and the first refusal ends them; what was saved before it
// stays saved, so the failure names what was saved and what was not.
void ServerConfigRequest::commit(API& api, const Command& command)
{
    APIResponse response;
    // The steps are collected before the first one runs, so that a refusal can also name those
    // never tried. They capture by reference, so the locals they use must stay in this scope until
    // the loop below is done.
    std::vector<std::pair<QString, std::function<bool()>>> steps;
    if (command.externalAddressChanged)
        steps.emplace_back(tr("the external address"),
                           [&] { return api.setExternalAddress(command.externalAddress, &response); });
    if (command.routesChanged)
        steps.emplace_back(tr("the transport routes"), [&] { return api.setTransportRoutes(command.routes, &response); });
    // The server takes the connection limit unsigned: -1 (none) goes out as 4294967295.
    const uint32_t connections = static_cast<uint32_t>(command.incomingMaxConnections);
    if (command.bandwidthChanged)
        steps.emplace_back(tr("the bandwidth limits"), [&] {
            return api.updateBandwidthLimits(&command.incomingLimitActive, &command.incomingRateLimit, &connections,
                                             &command.borrowOutgoing, &command.outgoingLimitActive,
                                             &command.outgoingRateLimit, &command.borrowIncoming, &response);
        });
    // The call takes pointers to 64-bit values, hence named copies. Widening from uint32_t keeps
    // every value, and 0 stays 0.
    const int64_t transfers = command.maxConcurrentTransfers;
    const int64_t perDestination = command.maxTransfersPerDestination;
    const int64_t weblinks = command.maxConcurrentWeblinks;
    const int64_t weblinksPerDestination = command.maxWeblinksPerDestination;
    if (command.schedulerChanged)
        steps.emplace_back(tr("the transfer limits"), [&] {
            return api.updateSchedulerParams(&transfers, &perDestination, &weblinks, &weblinksPerDestination, &response);
        });
    for (const auto& [userName, change] : command.sandboxChanges) {
        const QString user = QString::fromStdString(userName);
        if (change.remove) {
            // A user without a mapping has nothing to delete.
            steps.emplace_back(tr("the removal of the sandbox mapping of \"%1\"").arg(user), [&, name = userName] {
                return api.deleteSandboxMapping(name, &response) || response.errorType == "OperationFailed";
            });
        } else {
            // The name is copied into the step, while roots points into the command, which
            // outlives the steps.
            steps.emplace_back(tr("the sandbox mapping of \"%1\"").arg(user),
                               [&, name = userName, roots = &change.mapping.roots] {
                                   return api.setSandboxMapping(name, *roots, &response);
                               });
        }
    }
    for (size_t done = 0; done < steps.size(); ++done) {
        if (steps[done].second())
            continue;
        QStringList saved;
        QStringList unsaved;
        // If address, routes and bandwidth are marked and the routes are refused, done is 1: saved
        // holds the address, and unsaved holds the routes and the bandwidth limits.
        for (size_t i = 0; i < steps.size(); ++i)
            (i < done ? saved : unsaved) << steps[i].first;
        const QString message = messageOf(response) + QLatin1Char('\n')
            + (saved.isEmpty() ? tr("Nothing was saved on the server.")
                               : tr("Saved on the server: %1.").arg(saved.join(QStringLiteral(", "))))
            + QLatin1Char('\n') + tr("Not saved: %1.").arg(unsaved.join(QStringLiteral(", ")));
        reportFailure(command.type, message, command, false);
        return;
    }
    // Reached only when no step was refused, or when there were no steps at all.
    toOwner([this] { emit serverStateCommitted(true, QString()); });
    if (!command.sandboxChanges.empty())
        toOwner([this] { emit sandboxMappingUpdated(); });
}

void ServerConfigRequest::getWranglers(API& api, const Command& command)
{
    APIResponse info;
    if (!api.getServerInfo(&info))
        return reportFailure(command.type, messageOf(info), command, false);
    // Asked beforehand so that an older server gives a clear message instead of its own error for
    // an unknown request.
    if (apiVersionOf(info) < kWranglersApiVersion)
        return reportFailure(command.type, tr("Wranglers not supported by this server."), command, false);
    APIResponse wranglers;
    if (!api.getWranglers(&wranglers))
        return reportFailure(command.type, messageOf(wranglers), command, false);
    toOwner([this, node = copyOf(wranglers)] { emit wranglersObtained(true, QString(), node); });
}

void ServerConfigRequest::addWrangler(API& api, const Command& command)
{
    // An empty name sends no request and counts as added.
    if (command.wranglerName.empty()) {
        toOwner([this] { emit wranglerAdded(); });
        return;
    }
    APIResponse response;
    uint64_t requestId = 0;
    // The request is sent first and its result fetched by the id it was given; a failure of either
    // ends here with that step's message.
    if (!api.addWranglerAsync(command.wranglerName, &command.wranglerIsGroup, requestId, &response)
        || !api.getRequestResult(requestId, &response)) {
        const QString message =
            tr("Failed to add \"%1\": %2").arg(QString::fromStdString(command.wranglerName), messageOf(response));
        toOwner([this, message] { emit wranglersChangeFailed(message); });
        return;
    }
    toOwner([this] { emit wranglerAdded(); });
}

void ServerConfigRequest::deleteWranglers(API& api, const Command& command)
{
    // A refusal does not stop the loop, unlike in commit(). If users a and b and group g are to go
    // and b is refused, the owner gets wranglersChangeFailed with one line for b and then
    // wranglersDeleted for the others. With both lists empty neither signal is posted.
    QStringList failures;
    bool deleted = false;
    for (const bool isGroup : {false, true}) {
        for (const std::string& name : isGroup ? command.groupsToDelete : command.usersToDelete) {
            APIResponse response;
            if (api.deleteWrangler(name, &isGroup, &response)) {
                deleted = true;
                continue;
            }
            // The two-argument arg() fills both places in one pass, so a name that contains "%2"
            // is not itself replaced.
            const QString line = isGroup ? tr("Failed to delete group \"%1\": %2") : tr("Failed to delete user \"%1\": %2");
            failures << line.arg(QString::fromStdString(name), messageOf(response));
        }
    }
    if (!failures.isEmpty())
        toOwner([this, message = failures.join(QLatin1Char('\n'))] { emit wranglersChangeFailed(message); });
    if (deleted)
        toOwner([this] { emit wranglersDeleted(); });
}

void ServerConfigRequest::registerSyncFolder(API& api, const Command& command)
{
    // The command must carry an entry; it is not checked for null here.
    const WatchFolderEntry& e = *command.entry;
    // Registered as pairing registers it on the local server: pulling for an upload and both ways.
    const bool pull = e.direction != 0;
    // Direction 0 gives pull and sync false, 1 gives pull only, 2 gives both.
    const bool sync = e.direction == 2;
    APIResponse response;
    if (!api.registerSyncFolder(e.localUserId.toStdString(), e.localUserName.toStdString(),
                                e.localFolder.toStdString(), e.watchUid.toStdString(), e.watchUserId.toStdString(),
                                e.watchUserName.toStdString(), e.watchFolder.toStdString(),
                                e.description.toStdString(), syncFolderExpiryTime(e), &pull, &sync, &response)) {
        const QString message = messageOf(response) + QStringLiteral(" Path: ") + e.localFolder;
        toOwner([this, message, entry = command.entry] { emit watchFolderAdded(0, message, entry); });
        return;
    }
    toOwner([this, entry = command.entry] { emit watchFolderAdded(1, QString(), entry); });
}

void ServerConfigRequest::unregisterSyncFolder(API& api, const Command& command)
{
    const WatchFolderEntry& e = *command.entry;
    // Only sync is sent here, so directions 0 and 1 look the same to this call. As in
    // registration, the command must carry an entry.
    const bool sync = e.direction == 2;
    APIResponse response;
    if (!api.unregisterSyncFolder(e.localUserId.toStdString(), e.localFolder.toStdString(), e.watchUid.toStdString(),
                                  e.watchUserId.toStdString(), e.watchFolder.toStdString(), &sync, &response)) {
        const QString message = messageOf(response) + QStringLiteral(" Path: ") + e.localFolder;
        toOwner([this, message, entry = command.entry] { emit watchFolderDeleted(false, message, entry); });
        return;
    }
    toOwner([this, entry = command.entry] { emit watchFolderDeleted(true, QString(), entry); });
}

void ServerConfigRequest::resetSyncFolders(API& api, const Command& command)
{
    APIResponse response;
    if (!api.resetSyncFolder(&response))
        return reportFailure(command.type, messageOf(response), command, false);
    toOwner([this] { emit watchFolderReset(true, QString()); });
}

void ServerConfigRequest::getTransportRoutes(API& api, const Command& command)
{
    APIResponse info;
    if (!api.getServerInfo(&info))
        return reportFailure(command.type, messageOf(info), command, false);
    // Older servers have no routes to show.
    if (apiVersionOf(info) < kTransportRoutesApiVersion) {
        // Success with a null node: receivers have to check the node even when the flag is true.
        toOwner([this] { emit transportRoutesObtained(true, QString(), nullptr); });
        return;
    }
    APIResponse routes;
    if (!api.getTransportRoutes(&routes))
        return reportFailure(command.type, messageOf(routes), command, false);
    toOwner([this, node = copyOf(routes)] { emit transportRoutesObtained(true, QString(), node); });
}
