#pragma once

#include "apiclient/TransferIds.h"
#include "core/monitor/eventlogrequest.h"
#include "core/monitor/manifestfilesrequest.h"
#include "core/monitor/monitorid.h"
#include "core/monitor/recvtransfer.h"
#include "core/monitor/transfer.h"
#include "core/monitor/transfercommandrequest.h"
#include "core/monitor/transfersrequest.h"
#include "core/values/statusmessage.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QUuid>

#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The one store of transfer state: polls every monitored server connection, merges what the
// sending and receiving servers report into one published record per transfer, announces
// arrivals and the end of watched transfers, keeps the arrival history and queues commands.
// Lives on the GUI thread; worker threads use only the locking getters.
class TransfersMonitor : public QObject, public std::enable_shared_from_this<TransfersMonitor> {
    Q_OBJECT
public:
    using TransferId = zx::velmorant::TransferId;
    using LocationPair = std::pair<QUuid, QUuid>;

    // One monitored server connection with its requests.
    struct Server {
        std::shared_ptr<TransfersRequest> transfersRequest;
        std::shared_ptr<ManifestFilesRequest> manifestFilesRequest;
        std::shared_ptr<EventLogRequest> eventLogRequest;
        std::shared_ptr<TransferCommandRequest> commandRequest;
        std::string serverId;
        uint64_t loginFingerprint = 0;
        bool elevated = false;
        monitor::MonitorId key = 0;
        int32_t loggedYield = -1;
        int32_t loggedElevated = -1;
        QUuid locationId;
        monitor::ServerConnection connection;

        ~Server();
        bool covers(const Server& other) const;
        bool isLive() const;
    };

    struct WatchedTransfer {
        QUuid sendLocationId;
        TransferId id;
        bool operator==(const WatchedTransfer& other) const { return id == other.id; }
    };
    struct WatchedTransferHash {
        size_t operator()(const WatchedTransfer& w) const { return std::hash<std::string>()(w.id); }
    };

    static constexpr size_t kHistoryLimit = 100;

    TransfersMonitor();
    ~TransfersMonitor() override;

    static std::shared_ptr<TransfersMonitor> sSingleton;

    // Servers (GUI thread).
    bool monitorLocation(const QUuid& id);
    bool stopMonitoringLocation(const QUuid& id);
    void restartLocation(const QUuid& id);
    void unmonitorLocation(const QUuid& id);
    bool isMonitoring(const QUuid& id) const { return mLocationServers.count(id) > 0; }
    TransferCommandRequest* commandQueue(monitor::MonitorId key) const;
    const std::unordered_map<monitor::MonitorId, std::shared_ptr<Server>>& servers() const { return mServers; }

    // Getters (any thread; they lock the monitor).
    monitor::TransfersRef transfers();
    monitor::RecvTransfersRef recvTransfers();
    std::shared_ptr<monitor::Transfer> transfer(const TransferId& id);
    std::shared_ptr<monitor::RecvTransfer> recvTransfer(const TransferId& id);
    monitor::Status transferStatus(const TransferId& id);
    monitor::Status recvTransferStatus(const TransferId& id);
    bool hasTransfer(const TransferId& id);
    bool hasRecvTransfer(const TransferId& id);
    LocationPair transferLocations(const TransferId& id);
    // Copies of the published outgoing rows one connection reported: the unfinished ones with the
    // given status, the finished ones (complete, failed) as they ended.
    monitor::TransfersRef copyRowsOf(monitor::MonitorId key, monitor::Status status);

    // Arrivals, watching and history (GUI thread).
    void rememberArrival(const TransferId& id, const QUuid& sendLocationId, const QUuid& recvLocationId);
    void watchTransfer(const QUuid& sendLocationId, const TransferId& id);
    std::vector<std::tuple<TransferId, QUuid, QUuid>> history() const;
    void loadHistory(QSettings& settings);
    void saveHistory(QSettings& settings);
    void fetchManifestFiles(const std::shared_ptr<monitor::Transfer>& transfer);
    // Starts reading the event log of the record's transfer on its connection; nothing when the
    // connection is not monitored.
    void watchEventLog(const monitor::Transfer& transfer);

    // Commands (GUI thread).
    void suspendTransfer(const TransferId& id);
    void resumeTransfer(const TransferId& id);
    void cancelTransfer(const TransferId& id);
    void deleteTransfer(const TransferId& id);
    void setTransferSendRateMax(const TransferId& id, double sendRateMax);
    void setTransferUrgency(const TransferId& id, const std::string& urgency);
    void suspendRecvTransfer(const TransferId& id);
    void resumeRecvTransfer(const TransferId& id);
    void deleteRecvTransfer(const TransferId& id);

    // A poll result of one connection (queued from its poll request; GUI thread).
    void onTransfersUpdate(monitor::MonitorId key, monitor::TransfersRef transfers,
                           monitor::RecvTransfersRef recvTransfers);
    void onServerFinished(monitor::MonitorId key, int exitCode);
    void onManifestFilesAvailable(const std::string& transferId, const std::string& manifestId,
                                  monitor::ManifestFilesRef files, bool filesObtained, bool completeFlagsObtained);
    void onTransportChanged(const QUuid& id);

signals:
    void transfersUpdate();
    void recvTransfersUpdate();
    void newPendingTransferArrival(zx::velmorant::TransferId id);
    void newTransferArrival(zx::velmorant::TransferId id, QUuid sendLocationId, QUuid recvLocationId);
    void serverAddedToMonitor(QUuid id);
    void transferFinished(zx::velmorant::TransferId id, monitor::Status status, QUuid sendLocationId,
                          QUuid recvLocationId);
    void manifestFilesAvailable(zx::velmorant::TransferId transferId, zx::velmorant::ManifestId manifestId,
                                monitor::ManifestFilesRef manifestFiles);
    void eventLogUpdate(zx::velmorant::TransferId id, monitor::EventLogRef eventLog);
    void transferDeleted(zx::velmorant::TransferId id, monitor::Status status, QUuid sendLocationId);
    void transferSuspended(zx::velmorant::TransferId id, QUuid sendLocationId);
    void transferResumed(zx::velmorant::TransferId id, QUuid sendLocationId);
    void recvTransferPruned(zx::velmorant::TransferId id);
    void transferCanceled(zx::velmorant::TransferId id, monitor::Status status, QUuid sendLocationId);
    void statusMessage(StatusMessage msg);
    void statusWarning(StatusMessage msg);
    void statusError(StatusMessage msg);
    void statusNotification(StatusMessage msg);

private:
    struct Arrival {
        TransferId id;
        QUuid sendLocationId;
        QUuid recvLocationId;
    };
    using TransferMap = std::unordered_map<TransferId, std::shared_ptr<monitor::Transfer>>;
    using RecvTransferMap = std::unordered_map<TransferId, std::shared_ptr<monitor::RecvTransfer>>;

    bool startServer(const QUuid& id, const monitor::ServerConnection& connection);
    bool removeServer(monitor::MonitorId key);
    void forgetServerLocations(monitor::MonitorId key);
    void purgeServerRows(monitor::MonitorId key);
    Server* serverOf(monitor::MonitorId key) const;
    void noteServerIdentity(monitor::MonitorId key, const monitor::TransfersRef& transfers,
                            const monitor::RecvTransfersRef& recvTransfers);
    bool isSpokenForElsewhere(monitor::MonitorId key) const;
    void applyYield(monitor::MonitorId key);

    void mergeServerRows(monitor::MonitorId key, const monitor::TransfersRef& transfers,
                         const monitor::RecvTransfersRef& recvTransfers);
    void dropServerRows(monitor::MonitorId key, bool purgeWatched);
    // Brings the published maps up to date for the ids one connection's poll touched.
    void publishTransfers(const std::vector<TransferId>& touched, const std::vector<TransferId>& touchedRecv);
    template <typename Row>
    monitor::MonitorId chooseReportingServer(const std::map<monitor::MonitorId, std::shared_ptr<Row>>& rows) const;
    void settlePendingDeletes(monitor::MonitorId key, const std::unordered_set<TransferId>& ids);
    void settlePendingRecvDeletes(monitor::MonitorId key, const std::unordered_set<TransferId>& ids);
    void sendPendingDeletes();
    void reportPrunedRecvTransfers();
    void reportVanishedTransfers();
    void announceArrivals();
    void reportWatchedEnds();
    LocationPair computeTransferLocations(const TransferId& id) const;
    void emitChanges();

    QMutex mMutex;
    std::unordered_map<monitor::MonitorId, std::shared_ptr<Server>> mServers;
    std::deque<Arrival> mHistory;
    std::unordered_map<TransferId, std::map<monitor::MonitorId, std::shared_ptr<monitor::Transfer>>> mServerRows;
    std::unordered_map<TransferId, std::map<monitor::MonitorId, std::shared_ptr<monitor::RecvTransfer>>>
        mRecvServerRows;
    // The ids each connection listed in its last poll result.
    std::unordered_map<monitor::MonitorId, std::unordered_set<TransferId>> mConnectionIds;
    std::unordered_map<monitor::MonitorId, std::unordered_set<TransferId>> mRecvConnectionIds;
    std::vector<TransferId> mPrunedRecv;
    std::vector<Arrival> mVanished;
    TransferMap mTransfers;
    TransferMap mPendingDeletes;
    RecvTransferMap mRecvTransfers;
    RecvTransferMap mPendingRecvDeletes;
    std::unordered_map<TransferId, LocationPair> mArrivals;
    std::unordered_map<std::string, QUuid> mServerIdLocations;
    std::unordered_map<std::string, QUuid> mAddressLocations;

public:
    // Filled by the send and receive page on the GUI thread; the transfer views know it by its
    // second name.
    std::unordered_set<WatchedTransfer, WatchedTransferHash> mWatched;
    std::unordered_set<WatchedTransfer, WatchedTransferHash>& mWatchedTransfers = mWatched;

private:
    std::unordered_set<TransferId> mSeenWatched;
    monitor::TransfersRef mTransfersCache;
    bool mTransfersChanged = false;
    monitor::RecvTransfersRef mRecvTransfersCache;
    bool mRecvTransfersChanged = false;
    std::map<QUuid, monitor::MonitorId> mLocationServers;
    QDateTime mArrivalWatermark;
    QDateTime mStartTime;
    std::unordered_set<TransferId> mAnnounced;
};

// Registers the monitor's types for queued signals; the application calls it at start-up.
void registerMonitorMetaTypes();
