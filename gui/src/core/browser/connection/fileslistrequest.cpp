#include "core/browser/connection/fileslistrequest.h"

#include "arch/Logger.h"
#include "arch/Secret.h"

using zx::velmorant::API;
using zx::velmorant::APIError;
using zx::velmorant::APIResponse;

namespace {

constexpr int kKeepAliveSeconds = 20;
constexpr uint32_t kIntegrityApiVersion = 35;
constexpr uint64_t kListPermission = 2;

} // namespace

FilesListRequest::FilesListRequest(std::string host, uint16_t port, const LoginCredentials& credentials,
                                   std::string identity, zx::velmorant::CertificateCheck check)
    : mHost(std::move(host)), mPort(port), mCredentials(credentials), mIdentity(std::move(identity)), mCheck(check)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::QueuedConnection);
}

FilesListRequest::~FilesListRequest() = default;

void FilesListRequest::requestListing(const std::vector<std::string>& paths, bool statOnly,
                                      const std::string& calculateHashType, int command)
{
    QMutexLocker locker(&mMutex);
    mListing = {paths, statOnly, calculateHashType, command};
    mWake.wakeAll();
}

void FilesListRequest::requestUserDataUpdate(const std::string& id, const std::string& key, const std::string& value)
{
    QMutexLocker locker(&mMutex);
    mUserData = {id, key, value};
    mWake.wakeAll();
}

void FilesListRequest::stop()
{
    QMutexLocker locker(&mMutex);
    requestInterruption();
    mWake.wakeAll();
}

void FilesListRequest::run()
{
    const zx::velmorant::SharedApi api = zx::velmorant::makeSharedApi();
    ListingJob listing;
    UserDataJob userData;
    while (takeJobs(listing, userData)) {
        if (listing.pathList.empty() && userData.id.empty())
            continue;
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
    QMutexLocker locker(&mMutex);
    if (mListing.pathList.empty() && mUserData.id.empty() && !isInterruptionRequested())
        mWake.wait(&mMutex);
    if (isInterruptionRequested())
        return false;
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
    if (!userData.id.empty()) {
        APIResponse response;
        if (!api.sendUpdateObjectUserData(userData.id, userData.key, &userData.value, &response))
            LOG_WARNING("Unable to store \"%s\" on %s: %s", userData.key.c_str(), userData.id.c_str(),
                        response.message.c_str());
    }
}

std::string FilesListRequest::open(API& api)
{
    api.connect(mHost, mPort, kKeepAliveSeconds, mIdentity, mCheck);
    if (isInterruptionRequested())
        return {};
    std::string refusal = login(api);
    if (!refusal.empty() || isInterruptionRequested())
        return refusal;
    return checkServer(api);
}

std::string FilesListRequest::login(API& api)
{
    const bool token = mCredentials.tokenAuth();
    if (mCredentials.user().empty() || (!token && mCredentials.password().isEmpty()))
        return "Missing credentials.";
    std::string password = mCredentials.plainPassword();
    const std::string& session = mCredentials.tokenSession();
    APIResponse response;
    uint64_t requestId = 0;
    bool accepted;
    if (token) {
        accepted = api.authAsync(nullptr, password.empty() ? nullptr : &password, &mCredentials.user(),
                                 session.empty() ? nullptr : &session, requestId, &response);
    } else {
        accepted = api.authAsync(&mCredentials.user(), &password, nullptr, nullptr, requestId, &response);
    }
    qv::secureWipeString(password);
    if (accepted && api.getRequestResult(requestId, &response))
        return {};
    return (token ? "Failed to authenticate token: " : "Failed to authenticate user: ") + response.message;
}

std::string FilesListRequest::checkServer(API& api)
{
    APIResponse info;
    if (!api.getServerInfo(&info))
        return "Failed to get server info.";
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
    APIResponse response;
    uint64_t requestId = 0;
    if (!api.lsListAsync(job.pathList, requestId, &job.statOnly, &job.calculateHashType, &response)
        || !api.getRequestResult(requestId, &response)) {
        fail(job.command, QStringLiteral("Failed to list files."));
        return;
    }
    emit resultAvailable(true, job.command, QString(), std::make_shared<qv::JsonNode>(response.returnValue));
}

void FilesListRequest::fail(int command, const QString& message)
{
    emit resultAvailable(false, command, message, nullptr);
}
