#include "core/monitor/manifestfilesrequest.h"

#include <QCoreApplication>

#include <utility>

using zx::velmorant::API;
using zx::velmorant::APIResponse;

ManifestFilesRequest::ManifestFilesRequest(const std::string& host, uint16_t port, const LoginCredentials& credentials,
                                           const std::string& identity, zx::velmorant::CertificateCheck check)
    : AsyncAPIRequest("manifest files", host, port, credentials, identity, check)
{
    mRepeat = true;
    mPaced = false;
    mRetries = -1;
    connect(&mListingsWake, &WakeupChannel::woken, this, &ManifestFilesRequest::listingsWaiting);
}

void ManifestFilesRequest::enqueue(const std::string& manifestId, const std::string& destinationPath,
                                   const std::string& transferId, bool wantCompleteFlags)
{
    std::unique_lock<std::mutex> locker(mQueueMutex);
    mPending = Job{manifestId, destinationPath, transferId, wantCompleteFlags};
    mQueueCondition.notify_all();
}

void ManifestFilesRequest::stop()
{
    AsyncAPIRequest::stop();
    std::unique_lock<std::mutex> locker(mQueueMutex);
    mQueueCondition.notify_all();
}

std::vector<ManifestFilesRequest::Listing> ManifestFilesRequest::takeListings()
{
    std::lock_guard<std::mutex> guard(mListingsLock);
    return std::exchange(mListings, {});
}

void ManifestFilesRequest::report(Listing listing)
{
    {
        std::lock_guard<std::mutex> guard(mListingsLock);
        mListings.push_back(std::move(listing));
    }
    mListingsWake.wake();
}

std::string ManifestFilesRequest::joinDestination(const std::string& folder, const std::string& entry)
{
    if (folder.empty())
        return entry;
    return folder.back() == '/' ? folder + entry : folder + "/" + entry;
}

void ManifestFilesRequest::request(API& api)
{
    Job job;
    {
        std::unique_lock<std::mutex> locker(mQueueMutex);
        while (mPending.manifestId.empty()) {
            if (isInterruptionRequested())
                return;
            mQueueCondition.wait(locker);
        }
        job = std::move(mPending);
        mPending = Job{};
    }
    if (!isInterruptionRequested())
        fetch(api, job);
}

void ManifestFilesRequest::fetch(API& api, const Job& job)
{
    auto files = std::make_shared<std::vector<monitor::ManifestItem>>();
    APIResponse response;
    if (!api.sendGetManifestFiles(job.manifestId, nullptr, &response)) {
        monitor::ManifestItem error;
        error.srcPath = QStringLiteral("%1 %2.")
                            .arg(QCoreApplication::translate("ManifestFilesRequest",
                                                             "File list not available for manifest"),
                                 QString::fromStdString(job.manifestId));
        files->push_back(error);
        report({job.transferId, job.manifestId, files, false, false});
        return;
    }
    // An empty manifest is a manifest with no files, reported like any other.
    const qv::JsonNode* mappings = response.returnValue.childByKey("fileMappings");
    if (mappings && mappings->kind() == qv::JsonNode::Sequence) {
        files->reserve(mappings->size());
        for (const qv::JsonNode* entry : mappings->sequence()) {
            monitor::ManifestItem item;
            entry->getOr("modificationTime", item.modificationTime, UINT64_MAX, UINT64_MAX);
            std::string destPath;
            std::string srcPath;
            entry->get("destPath", destPath);
            entry->get("srcPath", srcPath);
            entry->get("fileSize", item.fileSize);
            item.destPath = QString::fromStdString(joinDestination(job.destinationPath, destPath));
            item.srcPath = QString::fromStdString(srcPath);
            files->push_back(item);
        }
    }
    bool complete = false;
    if (job.wantCompleteFlags) {
        const bool getFlags = true;
        APIResponse transfer;
        if (api.sendGetTransfer(job.transferId, &getFlags, &transfer)) {
            std::string status;
            transfer.returnValue.get("status", status);
            complete = status == "complete";
            std::vector<uint32_t> flags;
            if (transfer.returnValue.get("transferFileFlags", flags) && !files->empty()
                && flags.size() == files->size()) {
                for (size_t i = 0; i < flags.size(); ++i)
                    (*files)[i].transferFileFlags = flags[i];
            }
        }
    }
    report({job.transferId, job.manifestId, files, true, complete});
}
