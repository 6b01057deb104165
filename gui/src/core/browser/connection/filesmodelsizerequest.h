#pragma once

#include "core/common/asyncapirequest.h"
#include "core/common/ownercalls.h"
// After the Qt-based headers: moc cannot read boost's headers before them.
#include "apiclient/RemotePath.h"

#include <QPersistentModelIndex>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// Folder sizes on one Location, computed by the server one folder at a time on a thread and
// connection of its own, from a queue the GUI thread fills. Every row that asked gets one
// answer: directorySize, or error when the server could not size the folder. The rows stay on
// the thread that made the request (model indexes belong to it); the worker sees paths only.
class FilesModelSizeRequest : public AsyncAPIRequest {
    Q_OBJECT
public:
    FilesModelSizeRequest(std::string host, uint16_t port, const LoginCredentials& credentials, std::string identity,
                          zx::velmorant::CertificateCheck check);

    // Owner's thread, like clear() and every signal.
    void queueDirectory(const zx::velmorant::RemotePath& path, const QPersistentModelIndex& index);
    // Forgets the folders not yet taken; a folder being sized is still answered.
    void clear();
    void stop() override;

    // FNV-1a 64 over the UTF-8 of the path's generic form.
    static uint64_t pathHash(const zx::velmorant::RemotePath& path);

signals:
    void requestAdded(QPersistentModelIndex idx);
    void requestRemoved(QPersistentModelIndex idx);
    void directorySize(QPersistentModelIndex idx, qulonglong size);
    void error(QPersistentModelIndex idx);

protected:
    void run() override;
    void request(zx::velmorant::API& api) override;

private:
    struct PathHasher {
        size_t operator()(const zx::velmorant::RemotePath& path) const { return size_t(pathHash(path)); }
    };
    using Rows = std::unordered_map<zx::velmorant::RemotePath, std::vector<QPersistentModelIndex>, PathHasher>;

    // Worker: hands one folder's outcome to the owner's thread.
    void answer(const zx::velmorant::RemotePath& path, bool sized, uint64_t size);
    // Owner's thread: answers every row that asked for the folder.
    void deliver(const zx::velmorant::RemotePath& path, bool sized, uint64_t size);

    // Owner's thread only: the rows waiting for each folder asked for and not yet answered.
    Rows mRows;
    // Folders not yet taken by the worker, each once.
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<zx::velmorant::RemotePath> mQueue;
    OwnerCalls mAnswers;
};

std::shared_ptr<FilesModelSizeRequest> makeFilesModelSizeRequest(std::string host, uint16_t port,
                                                                 const LoginCredentials& credentials,
                                                                 std::string identity,
                                                                 zx::velmorant::CertificateCheck check);
