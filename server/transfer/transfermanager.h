#pragma once

#include "server/periodicthread.h"
#include "server/transfer/destination.h"
#include "server/transfer/eventlog.h"
#include "server/transfer/incomingbudget.h"
#include "server/transfer/linkmanifests.h"
#include "server/transfer/manifest.h"
#include "server/transfer/outgoingregistrations.h"
#include "server/transfer/ratelimiter.h"
#include "server/transfer/recvtransfer.h"
#include "server/transfer/reversereceivers.h"
#include "server/transfer/sendtransfer.h"
#include "server/transfer/transferrecords.h"
#include "server/transfer/transfersample.h"
#include "server/transfer/transferreceiver.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ServerState;

// Everything about transfers on this server: destinations, manifests, outgoing transfers with
// their jobs, incoming transfers on the receive port, the scheduler queue, bandwidth limits and
// the event log. Owns every thread it starts; stop() (also run by the destructor) ends them all.
class TransferManager {
public:
    explicit TransferManager(ServerState& server);
    ~TransferManager();
    TransferManager(const TransferManager&) = delete;
    TransferManager& operator=(const TransferManager&) = delete;

    // Reads back the transfers kept from the last run, opens the receive port (a failure there is
    // logged, not fatal) and starts the scheduler.
    bool start(std::string* error);
    void stop();
    uint16_t receiverPort() const { return mReceiver.port(); }
    const std::string& serverId() const { return mServerId; }

    Destination addDestination(Destination destination);
    std::optional<Destination> destination(const std::string& id) const;
    std::vector<Destination> destinations() const;
    bool removeDestination(const std::string& id);
    bool setDestinationTransport(const std::string& id, const std::string& transport);
    // The destination as "send.getDestination" reports it, counting the poll.
    std::optional<Destination> pollDestination(const std::string& id);

    std::shared_ptr<const Manifest> addManifest(Manifest manifest);
    std::shared_ptr<const Manifest> manifest(const std::string& id) const;
    std::vector<std::shared_ptr<const Manifest>> manifests() const;
    bool removeManifest(const std::string& id);
    // A download link over the manifest was made: the manifest is kept across a restart as long
    // as a link uses it. A deleted link lets it go unless another one still uses it.
    void keepForLink(const Manifest& manifest);
    void linkDeleted(const std::string& manifestId);

    // Queues a new transfer (its id, destination, manifest and settings filled in).
    void addTransfer(const std::shared_ptr<SendTransfer>& transfer);
    std::shared_ptr<SendTransfer> transfer(const std::string& id) const;
    std::vector<std::shared_ptr<SendTransfer>> transfers() const;
    // Each false with *error when the transfer cannot take the change.
    bool suspend(const std::string& id, std::string* error);
    bool resume(const std::string& id, std::string* error);
    bool fail(const std::string& id, const std::string& message, std::string* error);
    bool remove(const std::string& id, std::string* error);
    bool setSendRateMax(const std::string& id, double kbps, std::string* error);
    bool setUrgency(const std::string& id, const std::string& urgency, std::string* error);
    // Blocks until the transfer has ended; null when it is unknown, was deleted or the server stops.
    std::shared_ptr<SendTransfer> waitUntilFinal(const std::string& id);

    std::vector<std::shared_ptr<RecvTransfer>> incoming() const;
    bool suspendIncoming(const std::string& id, std::string* error);
    bool resumeIncoming(const std::string& id, std::string* error);
    bool removeIncoming(const std::string& id, std::string* error);
    // Drops an ended incoming transfer's record without asking.
    void forgetIncoming(const std::string& id);

    EventLog& events() { return mEvents; }
    // Receivers registered here to be dialled back, and this server's own registrations elsewhere.
    ReverseReceivers& reverseReceivers() { return mReverseReceivers; }
    OutgoingRegistrations& registrations() { return mRegistrations; }

private:
    void tick();
    void schedule();
    void startJob(const std::shared_ptr<SendTransfer>& transfer);
    void jobFinished(const std::shared_ptr<SendTransfer>& transfer);
    void reapJobs();
    void applyBandwidthLimits();
    void measure(uint64_t now);
    void measureIncoming(uint64_t now);
    void endTransfersOfEndedLinks(uint64_t now);
    // Drops ended incoming records past their lifetime or beyond their user's or link's share
    // (mMutex held).
    void pruneIncoming(uint64_t now);
    void recordUpdate(SendTransfer& transfer, const TransferSample& previous, const TransferSample& current);
    void recordEnd(const SendTransfer& transfer);
    void recordEvent(const SendTransfer& transfer, const char* name,
                     std::vector<std::pair<std::string, TransferEvent::Value>> details);
    void restoreTransfers();
    std::set<std::string> linkManifestIds() const;
    std::shared_ptr<RecvTransfer> registerIncoming(const RecvTransferInfo& info);
    std::shared_ptr<SendTransfer> find(const std::string& id) const;
    ReceiveContext receiveContext();

    ServerState& mServer;
    std::string mServerId;
    EventLog mEvents;
    TransferRecords mRecords;
    LinkManifests mLinkManifests;
    RateLimiter mOutgoingLimiter;
    RateLimiter mIncomingLimiter;
    ReverseReceivers mReverseReceivers;
    TransferReceiver mReceiver;
    OutgoingRegistrations mRegistrations;
    PeriodicThread mTicker;

    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::map<std::string, Destination> mDestinations;
    std::map<std::string, std::shared_ptr<const Manifest>> mManifests;
    std::map<std::string, std::shared_ptr<SendTransfer>> mTransfers;
    std::map<std::string, std::shared_ptr<RecvTransfer>> mIncoming;
    IncomingBudget mIncomingBudget;
    uint64_t mNextSequence = 1;
    bool mStopping = false;

    // Touched by the ticker only.
    std::map<std::string, TransferSample> mSamples;
    std::map<std::string, std::pair<uint64_t, uint64_t>> mIncomingSamples; // id -> time, bytes
};
