#include "schedulerfixture.h"

#include "support/waitfor.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>

namespace watch_test {

SchedulerSetup::SchedulerSetup(const start_test::StartEnvironment::Options& options) : mEnvironment(options)
{
    // Without a ready environment the scheduler and all spies stay null, so a test must check
    // ready() before it uses them.
    if (!mEnvironment.ready())
        return;
    std::filesystem::create_directories(watchDir());
    std::filesystem::create_directories(localDir());
    mWatch = identityOf(mEnvironment.remote());
    mLocal = identityOf(mEnvironment.local());
    mScheduler = std::make_unique<SyncFolderScheduler>(nullptr);
    SyncFolderScheduler* s = mScheduler.get();
    // The spies attach before any job can be queued, so they miss no signal of a job.
    paired = std::make_unique<QSignalSpy>(s, &SyncFolderScheduler::watchFolderPaired);
    updated = std::make_unique<QSignalSpy>(s, &SyncFolderScheduler::watchFolderUpdated);
    decoupled = std::make_unique<QSignalSpy>(s, &SyncFolderScheduler::watchFolderDecoupled);
    syncStart = std::make_unique<QSignalSpy>(s, &SyncFolderScheduler::watchFolderSyncStart);
    notRequired = std::make_unique<QSignalSpy>(s, &SyncFolderScheduler::watchFolderSyncNotRequired);
    syncFailed = std::make_unique<QSignalSpy>(s, &SyncFolderScheduler::watchFolderSyncFailed);
}

SchedulerSetup::~SchedulerSetup()
{
    // Stops the scheduler while the environment and the spies still exist; after
    // destroyScheduler() this does nothing.
    mScheduler.reset();
}

std::string SchedulerSetup::watchDir() const
{
    return mEnvironment.remoteRoot() + "/w";
}

std::string SchedulerSetup::localDir() const
{
    return mEnvironment.localRoot() + "/l";
}

SchedulerSetup::Identity SchedulerSetup::identityOf(test_support::StandInServer& server)
{
    Identity identity;
    zx::velmorant::SharedApi api = server.connect();
    zx::velmorant::APIResponse response;
    // If the login or the request fails, the identity comes back with both fields empty.
    if (!api->login(test_support::adminUser().name, test_support::adminUser().password)
        || !api->getServerInfo(&response))
        return identity;
    std::string text;
    response.returnValue.get("serverUid", text);
    identity.uid = QString::fromStdString(text);
    if (const qv::JsonNode* user = response.returnValue.childByKey("user"))
        user->get("userId", text);
    identity.userId = QString::fromStdString(text);
    api->disconnect();
    return identity;
}

WatchFolderEntryPtr SchedulerSetup::makeEntry(int32_t direction) const
{
    auto entry = std::make_shared<WatchFolderEntry>();
    entry->watchLocationId = mEnvironment.remoteId();
    entry->localLocationId = mEnvironment.localId();
    entry->watchUid = mWatch.uid;
    entry->localUid = mLocal.uid;
    entry->watchUserId = mWatch.userId;
    entry->localUserId = mLocal.userId;
    entry->watchUserName = QString::fromStdString(test_support::adminUser().name);
    // Both sides log in with the same admin account, so one name serves for both.
    entry->localUserName = entry->watchUserName;
    entry->watchFolder = QStringLiteral("/data/w");
    entry->localFolder = QStringLiteral("/data/l");
    entry->description = QStringLiteral("kept in step");
    entry->createTime = QDateTime::currentDateTimeUtc();
    entry->direction = direction;
    return entry;
}

void SchedulerSetup::enqueue(SyncFolderScheduler::JobKind kind, const WatchFolderEntryPtr& entry)
{
    // Set before the job is queued: set afterwards, it could overwrite the clearing by a job that
    // had already finished.
    entry->busy = true;
    SyncFolderScheduler::Job job;
    job.kind = kind;
    job.entry = entry;
    mScheduler->enqueue(job);
}

bool SchedulerSetup::runJob(SyncFolderScheduler::JobKind kind, const WatchFolderEntryPtr& entry,
                            const WatchFolderMutableProperties& old)
{
    entry->busy = true;
    SyncFolderScheduler::Job job;
    job.kind = kind;
    job.entry = entry;
    job.old = old;
    mScheduler->enqueue(job);
    // Gives false if the flag is still set when the wait gives up; signals of that job may then
    // not have reached the spies.
    if (!waitFor([&entry] { return !entry->busy; }))
        return false;
    // The job's signals were handed to this thread before it let go of the entry: the next
    // turn of the event loop emits them.
    QCoreApplication::processEvents();
    return true;
}

// Logs in with a connection of its own and counts the returned manifests. A failure gives
// UINT64_MAX, which a test cannot mistake for an empty server's 0.
uint64_t SchedulerSetup::manifestCount(test_support::StandInServer& server)
{
    zx::velmorant::SharedApi api = server.connect();
    zx::velmorant::APIResponse response;
    if (!api->login(test_support::adminUser().name, test_support::adminUser().password)
        || !api->sendGetManifests(nullptr, &response))
        return UINT64_MAX;
    api->disconnect();
    return response.returnValue.size();
}

void writeAged(const std::string& path, const std::string& text, int ageSeconds)
{
    // The text goes first, because writing would reset the modification time. With ageSeconds 60
    // the file looks a minute old; a negative value puts it in the future.
    start_test::writeText(path, text);
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now()
                                               - std::chrono::seconds(ageSeconds));
}

} // namespace watch_test
