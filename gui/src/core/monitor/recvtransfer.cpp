/*
 * Fills a RecvTransfer from one JSON list item, derives its metrics, and compares records.
 * readRecvTransfer does the full read, and computeRecvTransferMetrics then works from the fields
 * it set. reportsUnchanged is the cheap alternative: it holds an item against a kept record
 * without building a new one. The result of the metrics computation is returned, not stored, and
 * sameRow compares the stored metrics, so they have to be assigned before rows are compared.
 */
#include "core/monitor/recvtransfer.h"

#include "arch/JsonNode.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace monitor {

namespace {

std::string userDataValue(const std::map<std::string, std::string>& userData, const char* key)
{
    const auto it = userData.find(key);
    return it == userData.end() ? std::string() : it->second;
}

// Holds references into m, so the tuple must not outlive it. The start, end and snapshot
// date-times are absent, but elapsedMs is included, so a running transfer differs from its
// previous record as soon as its elapsed time moves.
auto metricsTie(const TransferMetrics& m)
{
    return std::tie(m.elapsedMs, m.etaMs, m.remainingBytes, m.progress, m.averageRate, m.currentRate);
}

auto rowTie(const RecvTransfer& t)
{
    return std::tie(t.transferId, t.sourceAddr, t.sourcePort, t.sessionId, t.tokenUser, t.user, t.userId, t.token,
                    t.senderUser, t.senderToken, t.startTime, t.endTime, t.destPath, t.subtransferCount, t.size,
                    t.fileCount, t.fileListsLeftOut, t.reportingServer, t.status, t.progress, t.rate, t.lastErrorMsg, t.userData);
}

// A server may report a fraction outside 0..1 (or none at all); keep the arithmetic defined.
double clampedFraction(double value)
{
    // std::clamp would hand a NaN back unchanged, since both of its comparisons are false, so it
    // is caught first. Infinity needs no such test and becomes 1.
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

std::string RecvTransfer::name() const
{
    return userDataValue(userData, "name");
}

std::string RecvTransfer::description() const
{
    return userDataValue(userData, "description");
}

// The key alone decides, whatever value it holds.
bool RecvTransfer::isConnectionTest() const
{
    return userData.count("connectionTest") > 0;
}

bool RecvTransfer::sameRow(const RecvTransfer& a, const RecvTransfer& b)
{
    return rowTie(a) == rowTie(b) && metricsTie(a.metrics) == metricsTie(b.metrics);
}

// rowTie includes fileListsLeftOut, so a record stripped here no longer equals one that carries
// its lists.
void RecvTransfer::leaveOutFileLists()
{
    // Swapped with empty lists: clear() would keep the capacity.
    std::vector<std::string>().swap(filePaths);
    std::vector<uint64_t>().swap(fileSizes);
    std::vector<uint32_t>().swap(fileErrors);
    std::vector<uint64_t>().swap(fileOverallIndexes);
    fileListsLeftOut = true;
}

void readRecvTransfer(const qv::JsonNode& item, RecvTransfer& transfer)
{
    // Without an info mapping the fields read in this block stay as they were, and only status,
    // progress, rate and error message are read.
    if (const qv::JsonNode* info = item.childByKey("info"); info && info->kind() == qv::JsonNode::Mapping) {
        info->get("transferId", transfer.transferId);
        info->get("sourceAddr", transfer.sourceAddr);
        info->get("sourcePort", transfer.sourcePort);
        info->get("sessionId", transfer.sessionId);
        info->get("tokenUser", transfer.tokenUser);
        info->get("user", transfer.user);
        info->get("userId", transfer.userId);
        info->get("token", transfer.token);
        info->get("senderUser", transfer.senderUser);
        info->get("senderToken", transfer.senderToken);
        info->getOr("startTime", transfer.startTime, kUnsetTime, kUnsetTime);
        info->getOr("endTime", transfer.endTime, kUnsetTime, kUnsetTime);
        info->get("destPath", transfer.destPath);
        info->get("subtransferCount", transfer.subtransferCount);
        info->get("size", transfer.size);
        info->get("filePaths", transfer.filePaths);
        info->get("fileSizes", transfer.fileSizes);
        info->get("fileErrors", transfer.fileErrors);
        info->get("fileOverallIndexes", transfer.fileOverallIndexes);
        info->get("userData", transfer.userData);
        // Taken while the list is still filled; after leaveOutFileLists() the size would be 0.
        transfer.fileCount = transfer.filePaths.size();
    }
    std::string status;
    item.get("status", status);
    transfer.status = statusFromString(status);
    item.get("progress", transfer.progress);
    item.get("rate", transfer.rate);
    item.get("lastErrorMsg", transfer.lastErrorMsg);
}

bool reportsUnchanged(const qv::JsonNode& item, const RecvTransfer& kept)
{
    const qv::JsonNode* info = item.childByKey("info");
    if (!info || info->kind() != qv::JsonNode::Mapping)
        return false;
    std::string id;
    info->get("transferId", id);
    // The locals start from the same defaults as the fields of a new RecvTransfer.
    uint64_t endTime = kUnsetTime;
    info->getOr("endTime", endTime, kUnsetTime, kUnsetTime);
    uint64_t size = 0;
    info->get("size", size);
    const qv::JsonNode* paths = info->childByKey("filePaths");
    // Counts the sequence's entries without converting them, to match the count readRecvTransfer
    // stores. Anything but a sequence counts as no files.
    const uint64_t fileCount = paths && paths->kind() == qv::JsonNode::Sequence ? paths->size() : 0;
    std::string status;
    item.get("status", status);
    double progress = 0;
    item.get("progress", progress);
    std::string lastErrorMsg;
    item.get("lastErrorMsg", lastErrorMsg);
    // Rate and user data are not looked at. A NaN progress equals nothing, so such an item is
    // reported as changed.
    return id == kept.transferId && statusFromString(status) == kept.status && progress == kept.progress
        && endTime == kept.endTime && size == kept.size && fileCount == kept.fileCount
        && lastErrorMsg == kept.lastErrorMsg;
}

TransferMetrics computeRecvTransferMetrics(const RecvTransfer& transfer, const QDateTime& now)
{
    TransferMetrics m;
    m.start = microsToDateTime(transfer.startTime);
    m.end = microsToDateTime(transfer.endTime);
    m.snapshot = now;
    // Milliseconds become microseconds to match the server's times: 5 ms gives 5000. An invalid
    // clock must not be converted, so it becomes the unset time.
    const uint64_t nowMicros = now.isValid() ? static_cast<uint64_t>(now.toMSecsSinceEpoch()) * 1000 : kUnsetTime;
    // A transfer without an end time is measured up to now.
    m.elapsedMs = elapsedBetween(transfer.startTime, transfer.endTime != kUnsetTime ? transfer.endTime : nowMicros);
    const double fraction = clampedFraction(transfer.progress);
    const double doneBytes = static_cast<double>(transfer.size) * fraction;
    // The limit is 2^64 - 2048, the largest double below 2^64. A size near the top of the range
    // rounds up to 2^64 as a double, and converting that back to uint64_t would be undefined, so
    // the size itself is taken. In the plain case, size 1000 at progress 0.25 gives done 250 and
    // 750 remaining.
    const uint64_t done = doneBytes >= 18446744073709549568.0 ? transfer.size : static_cast<uint64_t>(doneBytes);
    m.remainingBytes = transfer.size > done ? transfer.size - done : 0;
    // An empty transfer has nothing left to receive and counts as whole.
    m.progress = transfer.size != 0 ? fraction : 1.0;
    const double seconds = static_cast<double>(m.elapsedMs) / 1000.0;
    // Kilobits per second over the whole run: 1,000,000 bytes in 4 seconds give 2000. The
    // threshold avoids a division by zero when start and end coincide.
    if (transfer.status == Complete) {
        m.averageRate = seconds > 0.0001 ? static_cast<double>(transfer.size) * 8.0 / 1000.0 / seconds : 0.0;
    } else if (transfer.status != Error) {
        // Only Complete may show 1.0 for a transfer with data. A failed one skips this branch and
        // keeps its reported fraction.
        if (transfer.size != 0)
            m.progress = std::min(m.progress, 0.999);
        m.averageRate = transfer.rate;
    }
    m.etaMs = estimateRemainingMs(m.remainingBytes, m.averageRate, now.isValid());
    return m;
}

} // namespace monitor
