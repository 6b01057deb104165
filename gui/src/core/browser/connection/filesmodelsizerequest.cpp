#include "core/browser/connection/filesmodelsizerequest.h"

#include "apiclient/FileEntry.h"
#include "arch/Logger.h"

using zx::velmorant::API;
using zx::velmorant::APIResponse;
using zx::velmorant::RemotePath;

FilesModelSizeRequest::FilesModelSizeRequest(std::string host, uint16_t port, const LoginCredentials& credentials,
                                             std::string identity, zx::velmorant::CertificateCheck check)
    : AsyncAPIRequest("files model", std::move(host), port, credentials, std::move(identity), check)
{
    mRepeat = true;
    mPaced = false;
}

std::shared_ptr<FilesModelSizeRequest> makeFilesModelSizeRequest(std::string host, uint16_t port,
                                                                 const LoginCredentials& credentials,
                                                                 std::string identity,
                                                                 zx::velmorant::CertificateCheck check)
{
    return std::shared_ptr<FilesModelSizeRequest>(
        new FilesModelSizeRequest(std::move(host), port, credentials, std::move(identity), check),
        AsyncAPIRequest::Deleter());
}

uint64_t FilesModelSizeRequest::pathHash(const RemotePath& path)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : path.genericString()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

void FilesModelSizeRequest::queueDirectory(const RemotePath& path, const QPersistentModelIndex& index)
{
    std::unique_lock<std::mutex> locker(mMutex);
    // A folder already waiting is sized once, and the answer goes to every row that asked.
    mQueue[path].push_back(index);
    emit requestAdded(index);
    mWake.notify_all();
}

void FilesModelSizeRequest::clear()
{
    std::unique_lock<std::mutex> locker(mMutex);
    for (const auto& [path, indexes] : mQueue) {
        for (const QPersistentModelIndex& index : indexes)
            emit requestRemoved(index);
    }
    mQueue.clear();
}

void FilesModelSizeRequest::stop()
{
    AsyncAPIRequest::stop();
    std::unique_lock<std::mutex> locker(mMutex);
    mWake.notify_all();
}

void FilesModelSizeRequest::run()
{
    AsyncAPIRequest::run();
    // Folders still queued when the request gives up get their answer too.
    Queue left;
    {
        std::unique_lock<std::mutex> locker(mMutex);
        left.swap(mQueue);
        for (const auto& [path, indexes] : left) {
            for (const QPersistentModelIndex& index : indexes)
                emit requestRemoved(index);
        }
    }
    for (const auto& [path, indexes] : left)
        failAll(indexes);
}

void FilesModelSizeRequest::request(API& api)
{
    RemotePath path;
    std::vector<QPersistentModelIndex> indexes;
    {
        std::unique_lock<std::mutex> locker(mMutex);
        while (mQueue.empty() && !isInterruptionRequested())
            mWake.wait(locker);
        if (isInterruptionRequested())
            return;
        auto first = mQueue.begin();
        path = first->first;
        indexes = std::move(first->second);
        mQueue.erase(first);
        for (const QPersistentModelIndex& index : indexes)
            emit requestRemoved(index);
    }

    const std::string wire =
        zx::velmorant::normalizePath(path, zx::velmorant::FileEntry::Folder).genericString();
    uint64_t size = 0;
    bool sized = false;
    try {
        APIResponse response;
        uint64_t requestId = 0;
        if (api.duAsync(wire, requestId, &response) && api.getRequestResult(requestId, &response)) {
            // A missing size is a failure, not an empty folder.
            sized = response.returnValue.get("du", size);
            if (!sized)
                LOG_WARNING("The size of %s came without \"du\".", wire.c_str());
        }
    } catch (...) {
        // The folder taken in a failed cycle is answered before the base class reconnects.
        failAll(indexes);
        throw;
    }
    if (!sized) {
        failAll(indexes);
        return;
    }
    for (const QPersistentModelIndex& index : indexes)
        emit directorySize(index, size);
}

void FilesModelSizeRequest::failAll(const std::vector<QPersistentModelIndex>& indexes)
{
    for (const QPersistentModelIndex& index : indexes)
        emit error(index);
}
