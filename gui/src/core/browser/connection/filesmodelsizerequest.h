#pragma once

#include "core/common/asyncapirequest.h"
// After the Qt-based headers: moc cannot read boost's headers before them.
#include "apiclient/RemotePath.h"

#include <QPersistentModelIndex>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// Folder sizes on one Location, computed by the server one folder at a time on a thread and
// connection of its own, from a queue the GUI thread fills. Every row that asked gets one
// answer: directorySize, or error when the server could not size the folder.
class FilesModelSizeRequest : public AsyncAPIRequest {
    Q_OBJECT
public:
    FilesModelSizeRequest(std::string host, uint16_t port, const LoginCredentials& credentials, std::string identity,
                          zx::velmorant::CertificateCheck check);

    void queueDirectory(const zx::velmorant::RemotePath& path, const QPersistentModelIndex& index);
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
    using Queue = std::unordered_map<zx::velmorant::RemotePath, std::vector<QPersistentModelIndex>, PathHasher>;

    void failAll(const std::vector<QPersistentModelIndex>& indexes);

    std::mutex mMutex;
    std::condition_variable mWake;
    Queue mQueue;
};

std::shared_ptr<FilesModelSizeRequest> makeFilesModelSizeRequest(std::string host, uint16_t port,
                                                                 const LoginCredentials& credentials,
                                                                 std::string identity,
                                                                 zx::velmorant::CertificateCheck check);
