#pragma once

#include "core/monitor/reportingserver.h"
#include "core/monitor/transfermetrics.h"
#include "core/monitor/transferstatus.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {
class JsonNode;
}

namespace monitor {

// One incoming transfer as its receiving server reported it in one poll.
struct RecvTransfer {
    Status status = Unknown;
    double progress = 0;
    double rate = 0;
    std::string lastErrorMsg;
    std::string transferId;
    std::string sourceAddr;
    uint16_t sourcePort = 0;
    uint16_t sessionId = 0;
    bool tokenUser = false;
    std::string user;
    std::string userId;
    std::string token;
    std::string senderUser;
    std::string senderToken;
    uint64_t startTime = kUnsetTime;
    uint64_t endTime = kUnsetTime;
    std::string destPath;
    uint32_t subtransferCount = 0;
    uint64_t size = 0;
    // The number of files the server lists. The per-file lists below are left out (and empty)
    // while no window shows them.
    uint64_t fileCount = 0;
    bool fileListsLeftOut = false;
    std::vector<std::string> filePaths;
    std::vector<uint64_t> fileSizes;
    std::vector<uint32_t> fileErrors;
    std::vector<uint64_t> fileOverallIndexes;
    std::map<std::string, std::string> userData;
    ReportingServer reportingServer;
    TransferMetrics metrics;

    std::string name() const;
    std::string description() const;
    bool isConnectionTest() const;

    // What the incoming list compares to decide that a row changed (the file lists' entries
    // and date-times left out; whether a record carries its lists counts).
    static bool sameRow(const RecvTransfer& a, const RecvTransfer& b);
    // Frees the per-file lists, keeping the file count.
    void leaveOutFileLists();
};

using RecvTransfersRef = std::shared_ptr<std::vector<std::shared_ptr<RecvTransfer>>>;

void readRecvTransfer(const qv::JsonNode& item, RecvTransfer& transfer);
// Whether a list item reports the finished record kept from an earlier poll unchanged: same id,
// status, progress, end time, size, error message and number of files. Reads no file path.
// Whether the kept record carries its lists is the caller's to compare.
bool reportsUnchanged(const qv::JsonNode& item, const RecvTransfer& kept);
TransferMetrics computeRecvTransferMetrics(const RecvTransfer& transfer, const QDateTime& now);

} // namespace monitor
