#pragma once

#include "server/transfer/sendtransfer.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The outgoing transfers of this server kept across a restart: one small file per transfer in a
// folder of the durable state (what "send.getTransfers" reports, no credentials), and the
// manifests they send, so that a transfer can be sent again after a restart. Only transfers
// started by an account are kept; the last maxFinished ended ones stay, older ones go.
class TransferRecords {
public:
    explicit TransferRecords(std::string folder, size_t maxFinished);

    // The kept transfers as they were last written, each ended: one that was still running when
    // the server stopped comes back failed with stoppedMessage. Also rewrites those records.
    std::vector<std::shared_ptr<SendTransfer>> load(const std::string& stoppedMessage);
    // Writes (or replaces) the transfer's record; a deleted transfer is not written again.
    void save(const SendTransfer& transfer);
    void remove(const std::string& transferId);

private:
    struct Kept {
        uint64_t sequence = 0;
        bool final = false;
        std::string manifestId;
    };

    void saveLocked(const SendTransfer& transfer);
    void saveManifestLocked(const Manifest& manifest);
    void pruneLocked();
    void removeLocked(const std::string& transferId);
    std::shared_ptr<const Manifest> loadManifest(const std::string& manifestId, uint64_t totalSize);
    std::string recordPath(const std::string& transferId) const;
    std::string manifestPath(const std::string& manifestId) const;

    const std::string mFolder;
    const size_t mMaxFinished;
    std::mutex mMutex;
    std::map<std::string, Kept> mKept;
    std::set<std::string> mSavedManifests;
    std::set<std::string> mDeleted;
};
