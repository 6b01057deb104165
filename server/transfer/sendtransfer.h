#pragma once

#include "server/sandbox.h"
#include "server/transfer/destination.h"
#include "server/transfer/manifest.h"
#include "server/transfer/ratelimiter.h"
#include "server/transfer/transfercontrol.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DataChannel;
class JsonWriter;

constexpr uint64_t kUnsetTime = UINT64_MAX;

// Transfer flags of "send.createTransfer".
constexpr uint32_t kTransferReadSource = 0x1;
constexpr uint32_t kTransferWriteDestination = 0x2;
constexpr uint32_t kTransferKeepTimes = 0x4;
constexpr uint32_t kTransferOnlyNewer = 0x8;
constexpr uint32_t kTransferSkipErrors = 0x10;

// Per-file outcome flags ("transferFileFlags").
constexpr uint32_t kFileSkipped = 0x08;
constexpr uint32_t kFileReadError = 0x10;
constexpr uint32_t kFileSourceSizeChanged = 0x20;
constexpr uint32_t kFileWriteError = 0x40;

// What "send.createTransfer" fixes for the life of a transfer.
struct TransferSettings {
    std::string destinationPath;
    uint32_t flags = kTransferReadSource | kTransferWriteDestination;
    std::string userName;
    std::string token;
    std::string password;
    double timeoutSeconds = 0; // 0: no limit of its own
    std::map<std::string, std::string> userData;
};

// The state of an outgoing transfer that changes while it runs.
struct TransferState {
    std::string status = "pending";
    std::string errorMessage;
    uint64_t startTime = kUnsetTime;
    uint64_t endTime = kUnsetTime;
    std::string urgency = "medium";
    double sendRateMax = -1.0; // kbit/s
    int32_t queuePosition = 0;
    std::string limitedBy;
    std::vector<uint32_t> fileFlags;
    double sendRateKbps = 0;
    double throughputKbps = 0;
    bool started = false; // a job has been started for it
    std::string receiverServerId;
};

// One outgoing transfer: fixed settings, the state under its own lock, live byte counters the
// job updates without a lock, and the job's thread (owned and joined by the TransferManager).
class SendTransfer {
public:
    std::string transferId;
    std::string owner;
    std::string ownerToken;
    // The link the transfer was started through; empty when an account started it.
    std::string linkToken;
    Destination destination;
    std::shared_ptr<const Manifest> manifest;
    TransferSettings settings;
    uint64_t requestTime = 0;
    uint64_t sequence = 0; // creation order
    // The owner's roots as they were when the transfer was made; the sources are read there.
    std::shared_ptr<const SandboxResolver> sourceSandbox;

    TransferState state() const;
    template <typename Change>
    void update(Change change)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        change(mState);
    }

    TransferControl control;
    RateLimiter limiter;
    std::atomic<uint64_t> bytesSent {0};
    std::atomic<uint64_t> bytesAcked {0};
    std::atomic<uint64_t> bytesRead {0};
    // Microseconds spent reading the source, waiting for the receiver and for the rate cap.
    std::atomic<uint64_t> readMicros {0};
    std::atomic<uint64_t> ackWaitMicros {0};
    std::atomic<uint64_t> capWaitMicros {0};

    std::thread thread;
    std::atomic<bool> jobDone {false};

    // The job's connection, so that stopping the server can break a blocked read or write.
    void attachChannel(DataChannel* channel);
    void interrupt();

    uint64_t totalBytes() const { return manifest ? manifest->totalSize : 0; }
    bool isFinal() const;

    // One item of "send.getTransfers" (also the answer of "send.getTransfer"); extraFileFlag is
    // a test knob that lists one file flag too many.
    void write(JsonWriter& writer, uint64_t snapshotTime, bool withFileFlags, bool extraFileFlag = false) const;

private:
    mutable std::mutex mMutex;
    TransferState mState;
    std::mutex mChannelMutex;
    DataChannel* mChannel = nullptr;
};

bool isFinalStatus(const std::string& status);
