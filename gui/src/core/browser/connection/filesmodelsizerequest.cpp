/*
 * Sizes folders one by one on a worker thread and reports each size to the rows that asked.
 * queueDirectory() files the row in mRows and queues the path, request() takes one path per call
 * and asks the server, and answer() posts the outcome back to deliver(), which empties the mRows
 * entry and signals. mMutex guards only the queue; mRows needs no lock because it is touched on
 * the owner's thread alone.
 */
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
    // No pause between calls is needed: request() itself sleeps on mWake while the queue is empty.
    mPaced = false;
    // Connected first, so every row has its answer before the owner hears of the end.
    connect(this, &AsyncAPIRequest::completed, this, [this] { mAnswers.runPending(); }, Qt::DirectConnection);
}

std::shared_ptr<FilesModelSizeRequest> makeFilesModelSizeRequest(std::string host, uint16_t port,
                                                                 const LoginCredentials& credentials,
                                                                 std::string identity,
                                                                 zx::velmorant::CertificateCheck check)
{
    // The pointer ends the request through AsyncAPIRequest::Deleter instead of a plain delete, so
    // requests that are to be shared should be made here.
    return std::shared_ptr<FilesModelSizeRequest>(
        new FilesModelSizeRequest(std::move(host), port, credentials, std::move(identity), check),
        AsyncAPIRequest::Deleter());
}

uint64_t FilesModelSizeRequest::pathHash(const RemotePath& path)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : path.genericString()) {
        // Without the cast a byte such as 0xC3 would be sign-extended where char is signed and
        // would flip the upper 56 bits as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

void FilesModelSizeRequest::queueDirectory(const RemotePath& path, const QPersistentModelIndex& index)
{
    // A folder already asked for is sized once, and the answer goes to every row that asked.
    std::vector<QPersistentModelIndex>& rows = mRows[path];
    rows.push_back(index);
    emit requestAdded(index);
    // The entry lives until deliver() or clear() erases it, so a second row means the path is
    // already queued or with the worker. After that, the next row queues the folder anew.
    if (rows.size() > 1)
        return;
    std::unique_lock<std::mutex> locker(mMutex);
    mQueue.push_back(path);
    mWake.notify_all();
}

void FilesModelSizeRequest::clear()
{
    std::deque<RemotePath> waiting;
    {
        std::unique_lock<std::mutex> locker(mMutex);
        // Only the swap is done under the lock. The signals below may run slots that call
        // queueDirectory(), which locks the same mutex.
        waiting.swap(mQueue);
    }
    for (const RemotePath& path : waiting) {
        auto found = mRows.find(path);
        if (found == mRows.end())
            continue;
        // The rows are moved out and the entry erased before any signal, so a slot that asks for
        // the same folder again starts a new entry and does not disturb this loop.
        const std::vector<QPersistentModelIndex> rows = std::move(found->second);
        mRows.erase(found);
        for (const QPersistentModelIndex& index : rows)
            emit requestRemoved(index);
    }
}

void FilesModelSizeRequest::stop()
{
    // The base class is stopped before the wake-up; a worker woken earlier could find no stop and
    // sleep again. Locking mMutex keeps the notify from falling between the worker's test and its
    // sleep.
    AsyncAPIRequest::stop();
    std::unique_lock<std::mutex> locker(mMutex);
    mWake.notify_all();
}

void FilesModelSizeRequest::run()
{
    AsyncAPIRequest::run();
    // Folders still queued when the request gives up get their answer too.
    std::deque<RemotePath> left;
    {
        std::unique_lock<std::mutex> locker(mMutex);
        left.swap(mQueue);
    }
    for (const RemotePath& path : left)
        answer(path, false, 0);
}

void FilesModelSizeRequest::request(API& api)
{
    RemotePath path;
    {
        std::unique_lock<std::mutex> locker(mMutex);
        while (mQueue.empty() && !isInterruptionRequested())
            mWake.wait(locker);
        // A path still in the queue stays there, and run() answers it as failed once the base
        // class returns.
        if (isInterruptionRequested())
            return;
        path = std::move(mQueue.front());
        mQueue.pop_front();
    }

    // Only the server gets the normalised form. answer() needs the path as it was queued, because
    // mRows is keyed by it.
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
        answer(path, false, 0);
        throw;
    }
    answer(path, sized, size);
}

void FilesModelSizeRequest::answer(const RemotePath& path, bool sized, uint64_t size)
{
    // The path is captured by value because the posted call can run after request() has returned.
    mAnswers.post([this, path, sized, size] { deliver(path, sized, size); });
}

void FilesModelSizeRequest::deliver(const RemotePath& path, bool sized, uint64_t size)
{
    auto found = mRows.find(path);
    if (found == mRows.end())
        return;
    const std::vector<QPersistentModelIndex> rows = std::move(found->second);
    mRows.erase(found);
    for (const QPersistentModelIndex& index : rows) {
        emit requestRemoved(index);
        // sized tells an empty folder from a failure: size 0 with sized true is sent as
        // directorySize, with sized false as error.
        if (sized)
            emit directorySize(index, size);
        else
            emit error(index);
    }
}
