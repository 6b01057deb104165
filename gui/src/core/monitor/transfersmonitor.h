#pragma once

#include "apiclient/TransferIds.h"
#include "core/common/wakeupchannel.h"
#include "core/monitor/eventlogrequest.h"
#include "core/monitor/manifestfilesrequest.h"
#include "core/monitor/mergedrows.h"
#include "core/monitor/monitorid.h"
#include "core/monitor/transferchanges.h"
#include "core/monitor/recvtransfer.h"
#include "core/monitor/transfer.h"
#include "core/monitor/transfercommandrequest.h"
#include "core/monitor/transfersrequest.h"
#include "core/values/statusmessage.h"

#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The one store of transfer state: polls every monitored server connection, merges what the
// sending and receiving servers report into one published record per transfer, announces
// arrivals and the end of watched transfers, keeps the arrival history and queues commands.
// Lives on the GUI thread. The poll results are merged on a merge thread of its own; the GUI
// thread then takes the finished row changes and tells its listeners. Other worker threads use
// only the locking getters.
//
// Two locks: the merge lock guards the rows each connection reported and is held for a whole
// merge; the monitor's lock guards what is published and is held only to read it or to put a
// merge's finished results in place, so a getter never waits for a merge. Whoever changes the
// published maps' entries holds both (merge lock first); the merge thread therefore reads them
// under the merge lock alone. The GUI thread never takes the merge lock: a delete withdraws the
// record at once under the monitor's lock (the getters and lists no longer see it) and leaves
// taking it out of the maps to the merge thread, and a connection's rows are dropped there too.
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

    // The way to make a monitor: a request's thread may hold the last reference for a moment, and
    // the monitor still goes on the thread that made it (its wake-up and merge thread with it).
    static std::shared_ptr<TransfersMonitor> make();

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
    // given status (and the reason as their error message, when one is given), the finished ones
    // (complete, failed) as they ended.
    monitor::TransfersRef copyRowsOf(monitor::MonitorId key, monitor::Status status,
                                     const std::string& reason = std::string());

    // Arrivals, watching and history (GUI thread).
    void rememberArrival(const TransferId& id, const QUuid& sendLocationId, const QUuid& recvLocationId);
    void watchTransfer(const QUuid& sendLocationId, const TransferId& id);
    std::vector<std::tuple<TransferId, QUuid, QUuid>> history() const;
    void loadHistory(QSettings& settings);
    void saveHistory(QSettings& settings);
    void fetchManifestFiles(const std::shared_ptr<monitor::Transfer>& transfer);
    // Lets go of every kept file list but the one of keep (none when empty), for when no window
    // shows them; each is fetched again when asked for.
    void releaseFileLists(const TransferId& keep = TransferId());
    // Whether the polls bring the incoming transfers' per-file lists (GUI thread). Off while no
    // window shows them; turned on again, every incoming row is read anew at once.
    void setFileListsWanted(bool wanted);
    bool fileListsWanted() const { return mFileListsWanted; }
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

    // A poll result of one connection, merged and published before it returns (GUI thread).
    void onTransfersUpdate(monitor::MonitorId key, monitor::TransfersRef transfers,
                           monitor::RecvTransfersRef recvTransfers);
    // The same, queued from a poll request: merged on the merge thread and published on the GUI
    // thread afterwards; polls queued together are published together.
    void onPolled(monitor::MonitorId key, monitor::TransfersRef transfers, monitor::RecvTransfersRef recvTransfers);
    // Takes the poll results waiting in the connection's request and queues them as above.
    void onPollResults(monitor::MonitorId key);
    // Take the file lists and event logs waiting in the connection's requests and pass them on.
    void onListingsWaiting(monitor::MonitorId key);
    void onEventLogsWaiting(monitor::MonitorId key);
    void onServerFinished(monitor::MonitorId key, int exitCode);
    void onManifestFilesAvailable(const std::string& transferId, const std::string& manifestId,
                                  monitor::ManifestFilesRef files, bool filesObtained, bool completeFlagsObtained);
    void onTransportChanged(const QUuid& id);

    // Runs on the merging thread after a poll is merged and before it is published, with the
    // getters' lock free; tests hold a merge there. Set before any poll comes.
    void setBeforePublishHook(std::function<void()> hook) { mBeforePublish = std::move(hook); }

signals:
    // The rows that changed since the last one; emitted just before transfersUpdate.
    void transfersChanged(monitor::TransferChangesRef changes);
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
    // What the merge needs to know of a connection, taken on the GUI thread when its poll came.
    struct ServerRank {
        bool live = false;
        bool elevated = false;
    };
    using ServerRanks = std::unordered_map<monitor::MonitorId, ServerRank>;
    // One turn of the merge thread: a connection's poll to merge, its rows to drop (as when it
    // goes or fails), or withdrawn records to take out of the published maps.
    struct Poll {
        enum Kind { Rows, DropRows, Withdraw };
        Kind kind = Rows;
        monitor::MonitorId key = 0;
        monitor::TransfersRef transfers;
        monitor::RecvTransfersRef recvTransfers;
        ServerRanks ranks;
        bool purgeWatched = false; // DropRows: its transfers are not reported as vanished
    };
    using TransferMap = std::unordered_map<TransferId, std::shared_ptr<monitor::Transfer>>;
    using RecvTransferMap = std::unordered_map<TransferId, std::shared_ptr<monitor::RecvTransfer>>;
    using IdSet = std::unordered_set<TransferId>;
    // A change of one published entry a merge worked out under the merge lock alone. slot is the
    // entry's record when the id stays published; record is the one to publish (null when the id
    // goes) and holds the one it replaced afterwards, so that it is freed without the locks.
    template <typename Row>
    struct Publication {
        const TransferId* id = nullptr;
        std::shared_ptr<Row>* slot = nullptr;
        std::shared_ptr<Row> record;
        bool shown = false; // came, went or shows other values
    };
    // One merge's work for one direction; freed after both locks are let go.
    template <typename Row>
    struct Batch {
        std::vector<typename monitor::MergedRows<Row>::Touched> touched;
        std::vector<std::shared_ptr<Row>> released;
        // Rows of transfers whose delete waits for them to stop.
        std::vector<std::shared_ptr<Row>> pendingRows;
        std::vector<Publication<Row>> publications;
    };

    bool startServer(const QUuid& id, const monitor::ServerConnection& connection);
    bool removeServer(monitor::MonitorId key);
    void forgetServerLocations(monitor::MonitorId key);
    Server* serverOf(monitor::MonitorId key) const;
    void noteServerIdentity(monitor::MonitorId key, const monitor::TransfersRef& transfers,
                            const monitor::RecvTransfersRef& recvTransfers);
    bool isSpokenForElsewhere(monitor::MonitorId key) const;
    void applyYield(monitor::MonitorId key);

    ServerRanks serverRanks() const;
    Poll preparePoll(monitor::MonitorId key, monitor::TransfersRef transfers, monitor::RecvTransfersRef recvTransfers);
    // The merge of one poll (any thread; takes both locks, the monitor's only to publish).
    void mergePoll(const Poll& poll);
    // Merges the oldest poll queued (or does the command queued) and, after the last, has the GUI
    // thread publish (merge thread).
    // The merge thread: merges each poll queued, in order, until the destructor stops it.
    void mergeLoop();
    void mergeNextPoll();
    void queueWork(Poll work);
    // Drops a connection's rows as if it had listed nothing (merge thread; takes both locks).
    void mergeDrop(const Poll& drop);
    // Takes the records deletes withdrew out of the published maps (merge lock held).
    void takeOutWithdrawn();
    // Makes the lists the getters give without the monitor's lock (merge thread).
    void makeSnapshots();
    // Tells what the merges since the last time changed (GUI thread).
    void publishMerged();
    // Has the merge thread drop the connection's rows; the lists hear of it once it is done.
    void dropServerRows(monitor::MonitorId key, bool purgeWatched);
    // The published record of id, null when there is none or a delete withdrew it (locked).
    const std::shared_ptr<monitor::Transfer>* publishedOut(const TransferId& id) const;
    const std::shared_ptr<monitor::RecvTransfer>* publishedIn(const TransferId& id) const;
    // The ids whose delete waits, for the merge to leave out (takes the monitor's lock).
    std::pair<IdSet, IdSet> pendingDeleteIds();
    // Works out, under the merge lock alone, how the published entries of touched[first, last)
    // change.
    template <typename Row, typename Published>
    static void decide(Batch<Row>& batch, size_t first, size_t last, Published& published, const IdSet& pending,
                       const ServerRanks& ranks);
    // Works out the changes of the touched ids and puts them in place, kPublishedPerLock ids at a
    // time under the monitor's lock, so that a getter waits for one part at most (merge lock held).
    // purgeWatched: the ids that go are noted for the GUI thread to stop watching.
    void publish(Batch<monitor::Transfer>& out, Batch<monitor::RecvTransfer>& in, const std::pair<IdSet, IdSet>& pending,
                 const ServerRanks& ranks, bool purgeWatched = false);
    // Watched transfers that left every list are reported as vanished (GUI thread, locked).
    void noteWatchedTransfers();
    void forgetGoneArrivals();
    template <typename Row>
    static const std::shared_ptr<Row>& chosenRow(const typename monitor::MergedRows<Row>::Entry& entry,
                                                 const ServerRanks& ranks);
    monitor::TransferChangesRef takeChanges();
    void sendPendingDeletes();
    void reportPrunedRecvTransfers();
    void reportVanishedTransfers();
    void announceArrivals();
    void reportWatchedEnds();
    LocationPair computeTransferLocations(const TransferId& id) const;
    // Marks the id's list as the latest asked for; the lists beyond kKeptFileLists go (locked).
    void keepFileList(const TransferId& id);
    // Drops the published record's file list; the lists take the record again (locked).
    void forgetFileList(const TransferId& id, const std::shared_ptr<monitor::Transfer>& record);
    // Emits transfersChanged with what changed since the last time, when anything did; gives it.
    monitor::TransferChangesRef emitChanges();

    std::mutex mMutex;
    std::unordered_map<monitor::MonitorId, std::shared_ptr<Server>> mServers;
    std::deque<Arrival> mHistory;
    // The rows each connection reported last (merge lock).
    std::mutex mMergeMutex;
    monitor::MergedRows<monitor::Transfer> mOutRows;
    monitor::MergedRows<monitor::RecvTransfer> mInRows;
    std::function<void()> mBeforePublish;
    std::vector<TransferId> mPrunedRecv;
    std::vector<Arrival> mVanished;
    TransferMap mTransfers;
    TransferMap mPendingDeletes;
    RecvTransferMap mRecvTransfers;
    RecvTransferMap mPendingRecvDeletes;
    // Published ids a delete withdrew, left in the maps until the merge thread takes them out;
    // nothing shows them meanwhile (locked).
    IdSet mWithdrawn;
    IdSet mWithdrawnRecv;
    // Ids a dropped connection's rows took away, for the GUI thread to stop watching (locked).
    std::vector<TransferId> mPurgedWatched;
    std::unordered_map<TransferId, LocationPair> mArrivals;
    std::unordered_map<std::string, QUuid> mServerIdLocations;
    std::unordered_map<std::string, QUuid> mAddressLocations;
    // The transfers whose fetched file lists the records keep, the latest asked for last. A list
    // runs to one entry per file: the lists kept hold at most kKeptFileEntries entries in all
    // (the latest one stays whatever its size; a view that shows a list holds its own
    // reference). A list let go is fetched again when asked for (locked).
    static constexpr size_t kKeptFileEntries = 25000;
    std::deque<TransferId> mFileListHolders;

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
    bool mFileListsWanted = true;
    QDateTime mArrivalWatermark;
    QDateTime mStartTime;
    std::unordered_set<TransferId> mAnnounced;
    // Ids whose published record came, went or shows other values since the lists last heard,
    // with the record to show (null: gone), taken out whole (locked). A new record that shows the
    // same is published without telling the lists.
    TransferMap mChanged;
    RecvTransferMap mChangedRecv;
    // The published outgoing records that came or show other values since arrivals were last
    // looked for (locked).
    TransferMap mArrivalCandidates;
    static constexpr int64_t kPublishIntervalMs = 250;
    static constexpr size_t kPublishedPerLock = 256;
    std::atomic<bool> mPublishQueued = false;
    // The polls waiting for the merge thread, and its stop; both cross under this lock of ours,
    // so that a thread sanitizer sees the hand-over.
    std::mutex mPollsLock;
    std::condition_variable mPollsWake;
    std::deque<Poll> mPolls;
    bool mStopMerging = false;
    // Wakes this object's thread when merges wait to be published.
    WakeupChannel mMergedWake;
    // Since when merges wait to be published; 0 for none (merge thread only).
    int64_t mUnpublishedSince = 0;
    // Started by the constructor, joined by the destructor.
    std::thread mMergeThread;
};

// Registers the monitor's types for queued signals; the application calls it at start-up.
void registerMonitorMetaTypes();
