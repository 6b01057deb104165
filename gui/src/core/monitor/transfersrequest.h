#pragma once

#include "core/common/asyncapirequest.h"
#include "core/common/wakeupchannel.h"
#include "core/monitor/recvtransfer.h"
#include "core/monitor/reportingserver.h"
#include "core/monitor/transfer.h"

#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class TransfersMonitor;

// Polls one monitored server connection: outgoing transfers, incoming transfers and web
// downloads, completed with destinations and manifests; one transfersUpdate per cycle.
class TransfersRequest : public AsyncAPIRequest {
    Q_OBJECT
public:
    struct DestinationWatch {
        uint64_t silentMicros = 0;
        uint64_t lastPingMicros = 0;
        int32_t waitingCount = 0;
    };

    TransfersRequest(const QUuid& locationId, monitor::MonitorId monitorId, const std::string& host, uint16_t port,
                     const LoginCredentials& credentials, const std::string& identity,
                     zx::velmorant::CertificateCheck check, std::weak_ptr<TransfersMonitor> monitor);

    // One poll result: what the connection lists going out and coming in.
    struct Polled {
        monitor::TransfersRef transfers;
        monitor::RecvTransfersRef recvTransfers;
    };

    // Set by the monitor while another connection speaks for the same server.
    std::atomic<bool> spokenFor{false};
    // Cleared by the monitor while no window shows the transfers: the incoming rows then come
    // without their per-file lists. A change reads every incoming row anew at the next poll.
    std::atomic<bool> fileListsWanted{true};

    monitor::MonitorId monitorId() const { return mMonitorId; }
    uint32_t pollIntervalUs() const { return mPollIntervalUs; }

    // The pacing for a cycle with that many rows in all.
    static uint32_t pollIntervalFor(size_t rows, bool spokenFor);
    // Whether the row has waited longer than that since its request, by the server's clock; an
    // unset or out-of-order time never makes a row look old.
    static bool waitedLongerThan(const monitor::Transfer& t, uint64_t micros);
    // The poll results given since the last call, oldest first (any thread).
    std::vector<Polled> takePolled();

signals:
    void finished(monitor::MonitorId connectionId, int exitCode);
    // A poll result waits in takePolled(); comes on the thread that made the request.
    void transfersUpdate();

protected:
    void request(zx::velmorant::API& api) override;
    void onError(zx::velmorant::API& api, const zx::velmorant::APIError& error) override;
    void beforeConnect() override;

private:
    bool readServerInfo(zx::velmorant::API& api);
    std::vector<std::shared_ptr<monitor::Transfer>> readWebDownloads(zx::velmorant::API& api);
    void readRecvTransfers(zx::velmorant::API& api, monitor::RecvTransfersRef& list);
    // Forgets the incoming rows and the answer kept from the last poll.
    void forgetRecvRows();
    void readRecvItems(const qv::JsonNode* transfers, std::vector<std::shared_ptr<monitor::RecvTransfer>>& list);
    // The record kept from the last poll when the item reports it finished and unchanged.
    std::shared_ptr<monitor::RecvTransfer> keptFinishedRow(const qv::JsonNode& item) const;
    void completeOutgoingRows(zx::velmorant::API& api, std::vector<std::shared_ptr<monitor::Transfer>>& rows);
    void watchDestinations(zx::velmorant::API& api, std::vector<std::shared_ptr<monitor::Transfer>>& rows);
    void fillReportingServer(monitor::ReportingServer& server) const;
    void emitUpdate(const monitor::TransfersRef& out, const monitor::RecvTransfersRef& in);
    // The link this connection logged in with is gone: its unfinished rows end with the reason.
    void endRowsOfEndedLink(const std::string& reason);

    const QUuid mLocationId;
    const monitor::MonitorId mMonitorId;
    std::string mServerId;
    std::string mServerName;
    std::string mUserName;
    std::string mLocalServerId;
    int32_t mApiVersion = 0;
    bool mServerInfoFetched = false;
    bool mSendTransfersDenied = false;
    bool mRecvTransfersDenied = false;
    bool mWebDownloadsDenied = false;
    std::unordered_map<std::string, DestinationWatch> mDestinationWatch;
    // The finished incoming records of the last poll: given again while the server reports them
    // unchanged, so their file lists are neither read nor merged anew on every poll.
    std::unordered_map<std::string, std::shared_ptr<monitor::RecvTransfer>> mFinishedRecv;
    // The incoming list is large and polled every second: the last answer's compressed bytes,
    // so that an answer repeating them is neither inflated nor read, and the rows it gave.
    std::string mRecvAnswer;
    std::vector<std::shared_ptr<monitor::RecvTransfer>> mRecvRows;
    monitor::ReportingServer mRecvRowsServer;
    bool mRecvRowsRepeatable = false;
    // Whether the rows kept above carry their file lists.
    bool mRecvRowsWithFiles = true;
    const std::weak_ptr<TransfersMonitor> mMonitor;
    // The results cross to the monitor's thread under this lock of ours, and the word that they
    // wait through mPolledWake, not through a queued signal whose ordering a thread sanitizer
    // does not see.
    std::mutex mPolledLock;
    std::vector<Polled> mPolled;
    WakeupChannel mPolledWake;
};
