#pragma once

#include "core/common/asyncapirequest.h"
#include "core/common/wakeupchannel.h"
#include "core/monitor/manifestinfo.h"


#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// Reads, on demand, the file list of one transfer's manifest and, when asked, the per-file
// outcome flags of the transfer.
class ManifestFilesRequest : public AsyncAPIRequest {
    Q_OBJECT
public:
    struct Job {
        std::string manifestId; // empty: nothing to do
        std::string destinationPath;
        std::string transferId;
        bool wantCompleteFlags = false;
    };

    // One job's outcome: the files (an error row when the list could not be read) and whether
    // the list and the transfer's per-file flags were obtained.
    struct Listing {
        std::string transferId;
        std::string manifestId;
        monitor::ManifestFilesRef files;
        bool filesObtained = false;
        bool completeFlagsObtained = false;
    };

    ManifestFilesRequest(const std::string& host, uint16_t port, const LoginCredentials& credentials,
                         const std::string& identity, zx::velmorant::CertificateCheck check);

    // Replaces any job not yet started. Any thread.
    void enqueue(const std::string& manifestId, const std::string& destinationPath, const std::string& transferId,
                 bool wantCompleteFlags);
    void stop() override;
    // The listings made since the last call, oldest first. Any thread.
    std::vector<Listing> takeListings();

    // "/data/" or "/data" with "a/b" give "/data/a/b"; an empty folder gives the entry alone.
    static std::string joinDestination(const std::string& folder, const std::string& entry);

signals:
    // New listings wait in takeListings(). The signal comes on the thread that made the request:
    // the listings cross threads under this object's lock and the word through a wakeup channel,
    // which a thread sanitizer sees, not inside Qt's queued call.
    void listingsWaiting();

protected:
    void request(zx::velmorant::API& api) override;

private:
    void fetch(zx::velmorant::API& api, const Job& job);
    void report(Listing listing);

    std::mutex mQueueMutex;
    Job mPending;
    std::condition_variable mQueueCondition;
    std::mutex mListingsLock;
    std::vector<Listing> mListings;
    WakeupChannel mListingsWake;
};
