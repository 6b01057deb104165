#pragma once

#include "server/transfer/recvfilelog.h"
#include "server/transfer/transfercontrol.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class JsonWriter;

// What a sender may ask a receiver to keep of a transfer. A transfer created on this server is
// held to the same bounds, so that no receiver of ours refuses it.
constexpr size_t kMaxTransferIdBytes = 128;
constexpr size_t kMaxUserDataEntries = 64;
constexpr size_t kMaxUserDataBytes = 64u << 10; // keys and values together
// A file's path at the receiver, as the system bounds a path.
constexpr size_t kMaxReceivedPathBytes = 4096;

// Why userData exceeds those bounds or is no UTF-8; empty when it fits.
std::string userDataProblem(const std::map<std::string, std::string>& userData);

// What a receiver knows of one incoming transfer once its sender has logged in.
struct RecvTransferInfo {
    std::string transferId;
    std::string sourceAddr;
    uint16_t sourcePort = 0;
    uint16_t sessionId = 0;
    bool tokenUser = false;
    // The upload link the sender logged in with; empty for an account's login.
    std::string linkToken;
    std::string user;
    std::string userId;
    std::string senderUser;
    std::string destPath;
    uint64_t size = 0;
    uint32_t flags = 0;
    std::map<std::string, std::string> userData;
};

struct RecvTransferState {
    std::string status = "receiving";
    std::string lastErrorMsg;
    uint64_t startTime = UINT64_MAX;
    uint64_t endTime = UINT64_MAX;
    double rateKbps = 0;
};

// One incoming transfer on the receiving server, under the id its sender gave it.
class RecvTransfer {
public:
    explicit RecvTransfer(RecvTransferInfo info) : info(std::move(info)) {}

    const RecvTransferInfo info;
    TransferControl control;
    std::atomic<uint64_t> bytesWritten {0};

    // The status alone: its files are read only where they are written out.
    RecvTransferState state() const;
    template <typename Change>
    void update(Change change)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        change(mState);
    }
    template <typename Change>
    void updateFiles(Change change)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        change(mFiles);
    }
    // Roughly what the record holds in memory.
    size_t keptBytes() const;

    // One element of the "transfers" answer of "recv.getTransfersAsync".
    void write(JsonWriter& writer, bool withInfo) const;

private:
    mutable std::mutex mMutex;
    RecvTransferState mState;
    RecvFileLog mFiles;
};
