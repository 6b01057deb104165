/*
 * Runs listing and user-data jobs on a worker thread that keeps one connection between jobs. The
 * request methods fill two slots under mMutex and wake the worker; takeJobs() swaps the slots out,
 * so a job runs without the lock while a newer one can already be stored. runJobs() opens the
 * connection only when there is none, then lists, then stores the user data. Results go back
 * through mToOwner to the thread that made the object.
 */
#include "core/browser/connection/fileslistrequest.h"

#include "arch/Logger.h"
#include "core/common/commandcycle.h"
#include "core/common/serverlogin.h"

using zx::velmorant::API;
using zx::velmorant::APIError;
using zx::velmorant::APIResponse;

namespace {

// The lowest apiVersion that checkServer() accepts: 34 is refused, 35 passes.
constexpr uint32_t kIntegrityApiVersion = 35;
// A mask, not a bit number: permissions 6 contain it (6 & 2 = 2), permissions 5 do not (5 & 2 =
// 0).
constexpr uint64_t kListPermission = 2;

} // namespace

FilesListRequest::FilesListRequest(std::string host, uint16_t port, const LoginCredentials& credentials,
                                   std::string identity, zx::velmorant::CertificateCheck check)
    : mHost(std::move(host)), mPort(port), mCredentials(credentials), mIdentity(std::move(identity)), mCheck(check)
{
    // The end is handed over like the results, after them: the object goes once they are told.
    mToOwner.postAtEnd(this, mEnd, [this] { deleteLater(); });
}

FilesListRequest::~FilesListRequest()
{
    // The worker uses the mutex, the slots and the credentials until run() returns, so it is
    // joined before they are destroyed. wait() does not ask the worker to end; a running one must
    // have had stop() first.
    wait();
    mEnd.receive();
}

// paths must not be empty: takeJobs() recognises a waiting listing by its path list, so an empty
// one counts as no job and gets no result.
void FilesListRequest::requestListing(const std::vector<std::string>& paths, bool statOnly,
                                      const std::string& calculateHashType, int command)
{
    std::unique_lock<std::mutex> locker(mMutex);
    mListing = {paths, statOnly, calculateHashType, command};
    mWake.notify_all();
}

// The id marks the slot as filled, so it must not be empty either.
void FilesListRequest::requestUserDataUpdate(const std::string& id, const std::string& key, const std::string& value)
{
    std::unique_lock<std::mutex> locker(mMutex);
    mUserData = {id, key, value};
    mWake.notify_all();
}

void FilesListRequest::stop()
{
    std::unique_lock<std::mutex> locker(mMutex);
    // Set under mMutex because takeJobs() tests the flag and goes to sleep under the same lock;
    // otherwise the wake-up could fall between the two and be lost. A server call in progress is
    // not cut short: the worker sees the flag at its next test.
    requestInterruption();
    mWake.notify_all();
}

void FilesListRequest::run()
{
    const zx::velmorant::SharedApi api = zx::velmorant::makeSharedApi();
    ListingJob listing;
    UserDataJob userData;
    while (takeJobs(listing, userData)) {
        // takeJobs() waits once rather than in a loop, so a spurious wake-up arrives here with
        // both jobs empty.
        if (listing.pathList.empty() && userData.id.empty())
            continue;
        // An exception leaving run() would end the program. Caught here, it costs only the current
        // jobs, and listing still holds the command to report because it is reset only by the next
        // takeJobs().
        try {
            runJobs(*api, listing, userData);
        } catch (const APIError& error) {
            fail(listing.command, QString::fromUtf8(error.what()));
        } catch (const std::exception& error) {
            fail(listing.command, QString::fromUtf8(error.what()));
        } catch (...) {
            fail(listing.command, QStringLiteral("Unknown error while listing files."));
        }
    }
}

bool FilesListRequest::takeJobs(ListingJob& listing, UserDataJob& userData)
{
    listing = {};
    userData = {};
    std::unique_lock<std::mutex> locker(mMutex);
    if (mListing.pathList.empty() && mUserData.id.empty() && !isInterruptionRequested())
        mWake.wait(locker);
    // A stop wins over waiting jobs: they stay in their slots and are not run.
    if (isInterruptionRequested())
        return false;
    // listing was reset above, so the swap also leaves an empty job in the slot, which marks it as
    // free.
    if (!mListing.pathList.empty())
        std::swap(listing, mListing);
    if (!mUserData.id.empty())
        std::swap(userData, mUserData);
    return true;
}

void FilesListRequest::runJobs(API& api, const ListingJob& listing, const UserDataJob& userData)
{
    if (!api.connected()) {
        const std::string refusal = open(api);
        // open() also returns an empty text when it was interrupted, so this test must come before
        // an empty text is read as ready.
        if (isInterruptionRequested())
            return;
        if (!refusal.empty()) {
            // The next job starts from a fresh connection, login and checks.
            api.disconnect();
            fail(listing.command, QString::fromStdString(refusal));
            return;
        }
    }
    if (!listing.pathList.empty())
        list(api, listing);
    // Runs even when the listing was refused, since list() reports that itself and returns. A
    // refused store is only logged, with no signal to the owner.
    if (!userData.id.empty()) {
        APIResponse response;
        if (!api.sendUpdateObjectUserData(userData.id, userData.key, &userData.value, &response))
            LOG_WARNING("Unable to store \"%s\" on %s: %s", userData.key.c_str(), userData.id.c_str(),
                        response.message.c_str());
    }
}

std::string FilesListRequest::open(API& api)
{
    ServerLogin::connect(api, {mHost, mPort, mIdentity, mCheck, ServerLogin::kRequestKeepAliveSeconds});
    if (isInterruptionRequested())
        return {};
    const ServerLogin::Result login = ServerLogin::login(api, mCredentials);
    if (!login.loggedIn())
        return login.failureText(ServerLogin::Wording::FilesList);
    if (isInterruptionRequested())
        return {};
    return checkServer(api);
}

std::string FilesListRequest::checkServer(API& api)
{
    APIResponse info;
    if (!api.getServerInfo(&info))
        return "Failed to get server info.";
    // Both start at 0 so that an answer without a "user" node, for example, is refused for lack of
    // permission.
    uint32_t apiVersion = 0;
    uint64_t permissions = 0;
    info.returnValue.get("apiVersion", apiVersion);
    if (const qv::JsonNode* user = info.returnValue.childByKey("user"))
        user->get("permissions", permissions);
    if (apiVersion < kIntegrityApiVersion)
        return "Server does not support checking file integrity.";
    if (!(permissions & kListPermission))
        return "The user has insufficient permissions to list files.";
    return {};
}

void FilesListRequest::list(API& api, const ListingJob& job)
{
    const CommandOutcome outcome = CommandCycle::redeem(api, [&job](API& connection, uint64_t& requestId,
                                                                    APIResponse* response) {
        return connection.lsListAsync(job.pathList, requestId, &job.statOnly, &job.calculateHashType, response);
    });
    switch (outcome.status) {
    case CommandOutcome::Done:
        // The signal is delivered on the owner's thread, possibly after outcome is gone, so the
        // node travels in a shared pointer of its own.
        mToOwner.emitSignal(this, &FilesListRequest::resultAvailable, true, job.command, QString(),
                            std::make_shared<qv::JsonNode>(outcome.response.returnValue));
        return;
    case CommandOutcome::Refused:
        fail(job.command, QStringLiteral("Failed to list files."));
        return;
    default:
        fail(job.command, QString::fromStdString(outcome.reason));
        return;
    }
}

// The node is null on failure, so receivers must test success before they use it.
void FilesListRequest::fail(int command, const QString& message)
{
    mToOwner.emitSignal(this, &FilesListRequest::resultAvailable, false, command, message,
                        std::shared_ptr<qv::JsonNode>());
}
