/*
 * Polls one server connection and turns its answers into lists of outgoing and incoming rows. Each
 * cycle runs request(), which reads the server info once, then web downloads, outgoing and
 * incoming transfers, fills in destinations and manifests, and hands both lists to emitUpdate. The
 * lists are queued under mPolledLock, and the receiving side is woken to fetch them with
 * takePolled. When the link has ended or the connection is lost, the rows last reported are copied
 * from the monitor, changed and sent the same way. Permission denials are remembered until
 * beforeConnect clears them.
 */
#include "core/monitor/transfersrequest.h"

#include "arch/JsonNode.h"
#include "arch/JsonReader.h"
#include "arch/Logger.h"
#include "arch/Time.h"
#include "core/common/localserver.h"
#include "core/monitor/transfersmonitor.h"

#include <QDateTime>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

using zx::velmorant::API;
using zx::velmorant::APIResponse;

namespace {

constexpr const char* kDenied = "InsufficientPermissions";
constexpr const char* kLinkEnded = "SharedTokenNotFound";
constexpr uint32_t kEndedLinkPollUs = 5000000;
constexpr uint64_t kWaitingMicros = 30000000;
constexpr uint64_t kPingSilenceMicros = 5000000;
constexpr uint64_t kNotRespondingMicros = 60000000;

// The elements of a list answer: the node itself when it is an array.
std::optional<qv::JsonNode::SequenceType> listItems(const qv::JsonNode& node)
{
    // Any other kind of node gives nullopt, which callers treat like an empty list.
    if (node.kind() != qv::JsonNode::Sequence)
        return std::nullopt;
    return node.sequence();
}

uint64_t monotonicMicros()
{
    return static_cast<uint64_t>(monotonicMicroseconds());
}

} // namespace

TransfersRequest::TransfersRequest(const QUuid& locationId, monitor::MonitorId monitorId, const std::string& host,
                                   uint16_t port, const LoginCredentials& credentials, const std::string& identity,
                                   zx::velmorant::CertificateCheck check, std::weak_ptr<TransfersMonitor> monitor)
    : AsyncAPIRequest("transfer monitor", host, port, credentials, identity, check)
    , mLocationId(locationId)
    , mMonitorId(monitorId)
    , mMonitor(std::move(monitor))
{
    // Taken once and left empty when there is no local server object. completeOutgoingRows uses it
    // to pick the waiting rows that concern this server.
    if (LocalServer::sSingleton)
        mLocalServerId = LocalServer::sSingleton->serverId();
    mRepeat = true;
    mPaced = true;
    mPollIntervalUs = 1000000;
    mRetries = -1;
    connect(&mPolledWake, &WakeupChannel::woken, this, &TransfersRequest::transfersUpdate);
    // The direct connection runs the lambda in the thread that emits completed, so finished has
    // gone out before that emit returns.
    connect(this, &AsyncAPIRequest::completed, this, [this](int result) { emit finished(mMonitorId, result); },
            Qt::DirectConnection);
}

uint32_t TransfersRequest::pollIntervalFor(size_t rows, bool spokenFor)
{
    // Tested before the row count, so it overrides it. Otherwise 99 rows poll every 1 s, 100 rows
    // every 1.5 s and 500 rows every 2 s; values are in microseconds.
    if (spokenFor)
        return 5000000;
    if (rows < 100)
        return 1000000;
    if (rows < 500)
        return 1500000;
    return 2000000;
}

bool TransfersRequest::waitedLongerThan(const monitor::Transfer& t, uint64_t micros)
{
    // The difference is compared with an unsigned limit, so without the order check a request time
    // after the snapshot would turn into a huge wait.
    if (t.snapshotTime == kUnsetTime || t.requestTime == kUnsetTime || t.snapshotTime < t.requestTime)
        return false;
    return t.snapshotTime - t.requestTime > micros;
}

void TransfersRequest::beforeConnect()
{
    // A denial holds for one connection only: after a new connect each list is asked for again,
    // and the first incoming answer is read in full.
    mSendTransfersDenied = false;
    mRecvTransfersDenied = false;
    mWebDownloadsDenied = false;
    forgetRecvRows();
}

void TransfersRequest::forgetRecvRows()
{
    mFinishedRecv.clear();
    mRecvAnswer.clear();
    mRecvRows.clear();
    mRecvRowsRepeatable = false;
}

bool TransfersRequest::readServerInfo(API& api)
{
    APIResponse info;
    // On failure mServerInfoFetched stays false, so request() ends without an update and the next
    // cycle asks again.
    if (!api.getServerInfo(&info))
        return false;
    const qv::JsonNode& node = info.returnValue;
    // Reset first, so an answer without a version does not leave an older one in force for the
    // version checks in request().
    mApiVersion = 0;
    node.get("apiVersion", mApiVersion);
    node.get("serverId", mServerId);
    node.get("serverName", mServerName);
    if (const qv::JsonNode* user = node.childByKey("user"))
        user->getOr(mApiVersion >= 19 ? "userName" : "username", mUserName, std::string(), std::string());
    mServerInfoFetched = true;
    return true;
}

void TransfersRequest::fillReportingServer(monitor::ReportingServer& server) const
{
    // Besides labelling rows, this builds the value that readRecvTransfers and keptFinishedRow
    // compare with the one kept earlier; a difference makes rows be read anew.
    server.serverId = mServerId;
    server.apiVersion = mApiVersion;
    server.serverName = mServerName;
    server.userName = mUserName;
    server.address = mHost;
    server.port = mPort;
    server.monitorId = mMonitorId;
    server.locationId = mLocationId;
    server.elevated = wranglerActive();
}

std::vector<std::shared_ptr<monitor::Transfer>> TransfersRequest::readWebDownloads(API& api)
{
    std::vector<std::shared_ptr<monitor::Transfer>> rows;
    try {
        APIResponse response;
        if (!api.sendGetWebDownloads(&response)) {
            // Only a permission denial stops further asking. After any other failure the list is
            // empty for this cycle and is tried again in the next.
            if (response.errorType == kDenied)
                mWebDownloadsDenied = true;
            return rows;
        }
        if (const auto items = listItems(response.returnValue)) {
            for (const qv::JsonNode* itemNode : *items) {
            const qv::JsonNode& item = *itemNode;
                auto row = std::make_shared<monitor::Transfer>();
                readWebDownload(item, *row);
                rows.push_back(std::move(row));
            }
        }
    } catch (const zx::velmorant::APIError&) {
        // API errors pass on through request(), while the handler below lets a badly formed answer
        // cost no more than this cycle's web rows.
        throw;
    } catch (const std::exception&) {
        LOG_ASSERT_MSG("getWebDownloads failed");
        rows.clear();
    }
    return rows;
}

void TransfersRequest::readRecvTransfers(API& api, monitor::RecvTransfersRef& list)
{
    try {
        const bool withInfo = true;
        uint64_t requestId = 0;
        APIResponse response;
        monitor::ReportingServer server;
        fillReportingServer(server);
        // Read once, because another thread may change it during the poll. The value is kept in
        // mRecvRowsWithFiles, so one list never mixes rows with and without file lists.
        const bool withFiles = fileListsWanted.load();
        if (withFiles != mRecvRowsWithFiles) {
            forgetRecvRows();
            mRecvRowsWithFiles = withFiles;
        }
        // A repeated answer stands for the last list only while every row of it was finished
        // (nothing in it depends on the time) and the rows name this server as it is now.
        if (!mRecvRowsRepeatable || !(server == mRecvRowsServer))
            mRecvAnswer.clear();
        // Stays false unless this poll ends well, so after a failure or an exception the next poll
        // drops the kept answer and reads everything.
        mRecvRowsRepeatable = false;
        JsonReader answer;
        const API::PolledAnswer polled = api.recvGetTransfersAsync(&withInfo, requestId, &response)
            ? api.getPolledRequestResult(requestId, mRecvAnswer, answer, response)
            : API::PolledAnswer::Failed;
        // The list gets the same row objects as last time, not copies of them.
        if (polled == API::PolledAnswer::Repeated) {
            *list = mRecvRows;
            mRecvRowsRepeatable = true;
            return;
        }
        // Cleared before the failure check, so rows from an older answer cannot outlive a failed
        // poll.
        mRecvRows.clear();
        if (polled == API::PolledAnswer::Failed) {
            if (response.errorType == kDenied)
                mRecvTransfersDenied = true;
            return;
        }
        readRecvItems(answer.root()->childByPath("return/transfers"), *list);
        mRecvRows = *list;
        mRecvRowsServer = server;
        // A single unfinished row makes this false, since its metrics depend on the current time
        // and must be worked out again even if the bytes repeat. An empty list counts as
        // repeatable, as all_of is true for no rows.
        mRecvRowsRepeatable = std::all_of(list->begin(), list->end(), [](const auto& row) {
            return row->status <= monitor::Error;
        });
    } catch (const zx::velmorant::APIError&) {
        throw;
    } catch (const std::exception&) {
        LOG_ASSERT_MSG("recvGetTransfers failed");
        // Replaces a list that may be half filled.
        list = std::make_shared<std::vector<std::shared_ptr<monitor::RecvTransfer>>>();
    }
}

void TransfersRequest::readRecvItems(const qv::JsonNode* transfers,
                                     std::vector<std::shared_ptr<monitor::RecvTransfer>>& list)
{
    const auto items = transfers ? listItems(*transfers) : std::nullopt;
    if (!items)
        return;
    // One time for the whole list, so metrics of rows read in the same poll can be compared.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Built beside mFinishedRecv because keptFinishedRow still searches the old map during the
    // loop. Swapping it in at the end also drops records the server no longer lists, so the map
    // cannot grow without limit.
    std::unordered_map<std::string, std::shared_ptr<monitor::RecvTransfer>> finished;
    for (const qv::JsonNode* itemNode : *items) {
        const qv::JsonNode& item = *itemNode;
        std::shared_ptr<monitor::RecvTransfer> row = keptFinishedRow(item);
        if (!row) {
            row = std::make_shared<monitor::RecvTransfer>();
            readRecvTransfer(item, *row);
            if (!mRecvRowsWithFiles)
                row->leaveOutFileLists();
            fillReportingServer(row->reportingServer);
            row->metrics = computeRecvTransferMetrics(*row, now);
        }
        // A row without an id could not be found again, so it is not kept. This must come before
        // the push below, which moves the row away.
        if (row->status <= monitor::Error && !row->transferId.empty())
            finished[row->transferId] = row;
        list.push_back(std::move(row));
    }
    mFinishedRecv = std::move(finished);
}

std::shared_ptr<monitor::RecvTransfer> TransfersRequest::keptFinishedRow(const qv::JsonNode& item) const
{
    const qv::JsonNode* info = item.childByKey("info");
    std::string id;
    // Without an id there is nothing to look up. The null result, here and below, makes
    // readRecvItems read the item in full.
    if (!info || !info->get("transferId", id))
        return nullptr;
    const auto kept = mFinishedRecv.find(id);
    if (kept == mFinishedRecv.end() || !monitor::reportsUnchanged(item, *kept->second))
        return nullptr;
    monitor::ReportingServer server;
    fillReportingServer(server);
    return server == kept->second->reportingServer ? kept->second : nullptr;
}

void TransfersRequest::request(API& api)
{
    auto out = std::make_shared<std::vector<std::shared_ptr<monitor::Transfer>>>();
    auto in = std::make_shared<std::vector<std::shared_ptr<monitor::RecvTransfer>>>();
    if (!mServerInfoFetched && !readServerInfo(api))
        return;

    std::vector<std::shared_ptr<monitor::Transfer>> webRows;
    if (mApiVersion >= 59 && !mWebDownloadsDenied)
        webRows = readWebDownloads(api);

    APIResponse transfers;
    if (!mSendTransfersDenied && !api.sendGetTransfers(&transfers)) {
        // Must be tested before the general failure below, which returns without an update and
        // would leave the unfinished rows as they were.
        if (transfers.errorType == kLinkEnded) {
            endRowsOfEndedLink(transfers.message);
            return;
        }
        // A denial does not end the cycle: the outgoing list counts as empty and the web and
        // incoming rows are still delivered.
        if (transfers.errorType != kDenied)
            return;
        mSendTransfersDenied = true;
    }
    const auto items = mSendTransfersDenied ? std::nullopt : listItems(transfers.returnValue);
    const size_t n = items ? items->size() : 0;

    if (mApiVersion >= 38 && !mRecvTransfersDenied)
        readRecvTransfers(api, in);

    // Needs all three lists, so it follows the reads: 60 outgoing, 30 incoming and 15 web rows
    // make 105, which gives 1.5 s. completeOutgoingRows may still lengthen it.
    mPollIntervalUs = pollIntervalFor(n + in->size() + webRows.size(), spokenFor.load());

    for (auto& row : webRows) {
        fillReportingServer(row->reportingServer);
        // Worked out here because completeOutgoingRows is skipped when there are no outgoing
        // items; when it does run, it covers these rows again.
        row->metrics = computeTransferMetrics(*row);
        out->push_back(std::move(row));
    }
    if (n == 0 && in->empty()) {
        // Sent even when both lists are empty, so the receiver learns that nothing is left.
        emitUpdate(out, in);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        auto row = std::make_shared<monitor::Transfer>();
        readTransfer(*(*items)[i], *row);
        fillReportingServer(row->reportingServer);
        // Servers below version 45 may leave the transport blank, and udp is filled in. The
        // transport in use is filled in only for a row that is sending.
        if (mApiVersion < 45) {
            if (row->requestedTransport.empty())
                row->requestedTransport = "udp";
            if (row->transport.empty() && row->status == monitor::Sending)
                row->transport = "udp";
        }
        out->push_back(std::move(row));
    }
    if (isInterruptionRequested())
        return;
    if (n > 0) {
        completeOutgoingRows(api, *out);
        if (isInterruptionRequested())
            return;
    }
    emitUpdate(out, in);
}

void TransfersRequest::completeOutgoingRows(API& api, std::vector<std::shared_ptr<monitor::Transfer>>& rows)
{
    // The counts are taken anew each cycle. A watch still at zero afterwards is erased in
    // watchDestinations, while the others keep their last ping time.
    for (auto& [id, watch] : mDestinationWatch)
        watch.waitingCount = 0;

    APIResponse destinations;
    api.sendGetDestinations(&destinations);
    std::unordered_map<std::string, monitor::Destination> destinationById;
    if (const auto items = listItems(destinations.returnValue)) {
        for (const qv::JsonNode* itemNode : *items) {
            const qv::JsonNode& item = *itemNode;
            monitor::Destination d;
            readDestination(item, d);
            auto& watch = mDestinationWatch[d.destinationId];
            // Silence by the server's own times: a snapshot at 70000000 and a last receipt at
            // 5000000 give 65000000, or 65 s. An unset or later receipt time gives 0.
            watch.silentMicros = d.lastRecvTime != 0 && d.lastRecvTime < d.snapshotTime
                ? d.snapshotTime - d.lastRecvTime
                : 0;
            destinationById[d.destinationId] = d;
        }
    }
    // Rows are incomplete at this point, but request() makes the same check after the call and
    // then sends no update.
    if (isInterruptionRequested())
        return;

    APIResponse manifests;
    api.sendGetManifests(nullptr, &manifests);
    std::unordered_map<std::string, monitor::ManifestInfo> manifestById;
    if (const auto items = listItems(manifests.returnValue)) {
        for (const qv::JsonNode* itemNode : *items) {
            const qv::JsonNode& item = *itemNode;
            monitor::ManifestInfo m;
            readManifestInfo(item, m);
            manifestById[m.manifestId] = m;
        }
    }

    for (auto& row : rows) {
        if (const auto d = destinationById.find(row->destination.destinationId); d != destinationById.end()) {
            row->destination = d->second;
            // The same destination record goes to each row that names it, so a row that is not
            // sending could otherwise carry the rate of another.
            if (row->status != monitor::Sending)
                row->destination.sendRateAverage = 0;
        }
        if (const auto m = manifestById.find(row->manifest.manifestId); m != manifestById.end())
            row->manifest = m->second;
        // Must follow the two merges above, which replace the destination and manifest inside the
        // row.
        row->metrics = computeTransferMetrics(*row);
        // Counts unfinished rows that involve the local server and have waited over 30 s. This
        // count alone keeps a destination's watch alive.
        if (row->status > monitor::Error && row->involvesServer(mLocalServerId)
            && waitedLongerThan(*row, kWaitingMicros)) {
            if (const auto w = mDestinationWatch.find(row->destination.destinationId); w != mDestinationWatch.end())
                ++w->second.waitingCount;
        }
    }
    watchDestinations(api, rows);

    if (!mTokenSession.empty() && !rows.empty() && rows.front()->status <= monitor::Error)
        mPollIntervalUs = 5000000;
}

void TransfersRequest::watchDestinations(API& api, std::vector<std::shared_ptr<monitor::Transfer>>& rows)
{
    for (auto it = mDestinationWatch.begin(); it != mDestinationWatch.end();) {
        DestinationWatch& watch = it->second;
        if (watch.waitingCount == 0) {
            // erase returns the next entry, so the loop advances by hand and skips the increment
            // at its end.
            it = mDestinationWatch.erase(it);
            continue;
        }
        const uint64_t now = monotonicMicros();
        // Tested before the ping below, so a destination silent for 65 s is at first only pinged.
        // If it is still silent in a later cycle, with that ping less than 60 s old, its rows are
        // marked.
        if (watch.silentMicros > kNotRespondingMicros && now - watch.lastPingMicros < kNotRespondingMicros) {
            for (auto& row : rows) {
                if (row->destination.destinationId == it->first)
                    row->status = monitor::NotResponding;
            }
        }
        if (watch.silentMicros > kPingSilenceMicros) {
            uint64_t requestId = 0;
            api.sendSchedulePingAsync(it->first, 1, requestId);
            watch.lastPingMicros = monotonicMicros();
        }
        ++it;
    }
}

void TransfersRequest::emitUpdate(const monitor::TransfersRef& out, const monitor::RecvTransfersRef& in)
{
    // Every path's rows are complete here, the copies of rows gone quiet included.
    for (const std::shared_ptr<monitor::Transfer>& row : *out)
        monitor::stampDigest(*row);
    {
        // The lock covers only the push. The wake comes after it, so the woken thread finds the
        // pair already queued.
        std::lock_guard<std::mutex> guard(mPolledLock);
        mPolled.push_back({out, in});
    }
    mPolledWake.wake();
}

// A link login ends when its link is deleted or expires: the server then ends every unfinished
// transfer started through the link and answers nothing more on this login, so nothing would
// ever move the rows it reported last. They end as failed with the server's reason, as a
// restart would have shown them.
void TransfersRequest::endRowsOfEndedLink(const std::string& reason)
{
    // Set before the monitor is looked up, so the slower pace holds even if the monitor is gone.
    mPollIntervalUs = kEndedLinkPollUs;
    const std::shared_ptr<TransfersMonitor> monitor = mMonitor.lock();
    if (!monitor)
        return;
    auto out = monitor->copyRowsOf(mMonitorId, monitor::Error, reason);
    for (const std::shared_ptr<monitor::Transfer>& row : *out)
        row->metrics = computeTransferMetrics(*row);
    auto in = std::make_shared<std::vector<std::shared_ptr<monitor::RecvTransfer>>>();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto& row : *monitor->recvTransfers()) {
        if (row->reportingServer.monitorId != mMonitorId)
            continue;
        // The row is shared with the monitor, so the change is made on a copy. Rows already
        // finished are passed on with their status and message as they were.
        auto copy = std::make_shared<monitor::RecvTransfer>(*row);
        if (copy->status > monitor::Error) {
            copy->status = monitor::Error;
            copy->lastErrorMsg = reason;
            copy->metrics = computeRecvTransferMetrics(*copy, now);
        }
        in->push_back(std::move(copy));
    }
    emitUpdate(out, in);
}

std::vector<TransfersRequest::Polled> TransfersRequest::takePolled()
{
    std::lock_guard<std::mutex> guard(mPolledLock);
    // Takes the whole queue and leaves it empty in one locked step, so a later wake with nothing
    // new simply gets an empty vector.
    return std::exchange(mPolled, {});
}

// A lost connection: the unfinished rows this connection reported last show as not responding
// until a cycle succeeds again. A transfer that had ended keeps its outcome: a failure stays a
// failure, counted and offered as one.
void TransfersRequest::onError(API& api, const zx::velmorant::APIError&)
{
    // An API error on a connection that still stands says nothing about the rows, so they are left
    // alone.
    if (api.connected())
        return;
    const std::shared_ptr<TransfersMonitor> monitor = mMonitor.lock();
    if (!monitor)
        return;
    auto out = monitor->copyRowsOf(mMonitorId, monitor::NotResponding);
    auto in = std::make_shared<std::vector<std::shared_ptr<monitor::RecvTransfer>>>();
    for (const auto& row : *monitor->recvTransfers()) {
        if (row->reportingServer.monitorId != mMonitorId)
            continue;
        auto copy = std::make_shared<monitor::RecvTransfer>(*row);
        if (copy->status > monitor::Error)
            copy->status = monitor::NotResponding;
        in->push_back(std::move(copy));
    }
    emitUpdate(out, in);
}
