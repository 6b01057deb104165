#pragma once

#include "server/transfer/transfercontrol.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class JsonWriter;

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
    std::vector<std::string> filePaths;
    std::vector<uint64_t> fileSizes;
    std::vector<uint32_t> fileErrors;
};

// One incoming transfer on the receiving server, under the id its sender gave it.
class RecvTransfer {
public:
    explicit RecvTransfer(RecvTransferInfo info) : info(std::move(info)) {}

    const RecvTransferInfo info;
    TransferControl control;
    std::atomic<uint64_t> bytesWritten {0};

    RecvTransferState state() const;
    template <typename Change>
    void update(Change change)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        change(mState);
    }

    // One element of the "transfers" answer of "recv.getTransfersAsync".
    void write(JsonWriter& writer, bool withInfo) const;

private:
    mutable std::mutex mMutex;
    RecvTransferState mState;
};
