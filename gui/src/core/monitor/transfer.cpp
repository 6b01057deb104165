/*
 * Reads outgoing transfers and web downloads from JSON into one Transfer type, derives their
 * metrics and condenses a row into a 64-bit digest. A reader fills the fields first,
 * computeTransferMetrics works from them, and stampDigest comes last, because the digest covers
 * the metrics stored in the transfer as well as its fields. Web downloads carry fewer values, so
 * their reader copies some fields into others to let the same metrics and list code serve both.
 */
#include "core/monitor/transfer.h"

#include "arch/JsonNode.h"

#include <QCoreApplication>
#include <QUuid>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

namespace monitor {

namespace {

// A missing key and an empty value look the same to the caller; the test flags below use count()
// instead, where the difference matters.
std::string userDataValue(const std::map<std::string, std::string>& userData, const char* key)
{
    const auto it = userData.find(key);
    return it == userData.end() ? std::string() : it->second;
}

// computeTransferMetrics compares against kUnsetTime to tell whether a time was given.
void readTime(const qv::JsonNode& item, const char* key, uint64_t& out)
{
    item.getOr(key, out, kUnsetTime, kUnsetTime);
}

// A free function has no tr() of its own, so the translation context is named here.
QString trMonitor(const char* text)
{
    return QCoreApplication::translate("TransfersMonitor", text);
}

// Servers may report more acknowledged bytes than the total; never wrap.
uint64_t bytesLeft(uint64_t total, uint64_t done)
{
    return total > done ? total - done : 0;
}

double averageOver(uint64_t bytes, int64_t elapsedMs)
{
    // The result is in kilobits per second: 1,250,000 bytes over 2000 ms give 5000. Elapsed time
    // comes in whole milliseconds, so 1 ms, or 0.001 s, still passes the threshold, while zero and
    // negative times give 0.
    const double seconds = static_cast<double>(elapsedMs) / 1000.0;
    return seconds > 0.0001 ? static_cast<double>(bytes) * 8.0 / 1000.0 / seconds : 0.0;
}

// Folds a row's values into its digest, each step a bijection of the digest so far (the
// splitmix64 finaliser): rows that differ in one value never share a digest. A NaN, which
// equals nothing, leaves the row without one, so that it is compared in full.
class DigestBuilder {
public:
    // The running hash goes into every step, so the same values added in another order generally
    // give another digest.
    void add(uint64_t value)
    {
        uint64_t h = mHash ^ value;
        // Unsigned multiplication wraps modulo 2^64, and an odd factor can be undone there, which
        // keeps the step one-to-one.
        h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
        h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
        // Without the added constant, a zero value on a zero hash would leave it at zero, and
        // leading zero fields would leave no trace.
        mHash = (h ^ (h >> 31)) + 0x9e3779b97f4a7c15ULL;
    }
    // std::hash promises equal results only within one run of the program, so digests are for
    // comparing in memory and not for storing.
    void add(const std::string& text) { add(uint64_t(std::hash<std::string>{}(text))); }
    void add(double value)
    {
        if (std::isnan(value))
            mComplete = false;
        // 0.0 and -0.0 compare equal and give one digest.
        add(value == 0 ? uint64_t(0) : std::bit_cast<uint64_t>(value));
    }
    // The first three parts have 32, 16 and 16 bits and fill one 64-bit value without overlap; the
    // remaining eight bytes are copied as a second.
    void add(const QUuid& id)
    {
        uint64_t tail = 0;
        std::memcpy(&tail, id.data4, sizeof tail);
        add((uint64_t(id.data1) << 32) | (uint64_t(id.data2) << 16) | id.data3);
        add(tail);
    }
    void add(const QDateTime& time)
    {
        // Validity goes in first, so an invalid time differs from a valid one at 0 ms since the
        // epoch.
        add(uint64_t(time.isValid()));
        add(time.isValid() ? uint64_t(time.toMSecsSinceEpoch()) : uint64_t(0));
    }
    void add(const std::map<std::string, std::string>& map)
    {
        // The size marks where the entries end, so that they can't be confused with the values
        // added after the map.
        add(uint64_t(map.size()));
        for (const auto& [key, value] : map) {
            add(key);
            add(value);
        }
    }

    // Never 0, which stands for no digest.
    uint64_t digest() const { return !mComplete ? 0 : mHash != 0 ? mHash : 1; }

private:
    uint64_t mHash = 0;
    // Cleared by a NaN and not set again, after which digest() returns 0.
    bool mComplete = true;
};

// Takes in more than operator== compares: the snapshot time, the metrics, and the server's API
// version and user name. Two transfers can therefore be equal by operator== and still have
// different digests. A field that affects the row has to be added here, or a change in it alone
// would leave the digest as it was.
uint64_t rowDigestOf(const Transfer& t)
{
    DigestBuilder d;
    // The list holds pointers because an initializer list of strings would copy each of them for
    // every row.
    for (const std::string* text :
         {&t.transferId, &t.kind, &t.owner, &t.transferOwner, &t.ownerToken, &t.errorMessage, &t.destinationPath,
          &t.urgency, &t.limitedBy, &t.limitedByReason, &t.integrity, &t.transport, &t.requestedTransport,
          &t.connectionPath, &t.clientAddress, &t.route})
        d.add(*text);
    for (const uint64_t number : {t.bytesAcked, t.bytesSent, t.endTime, t.snapshotTime, t.requestTime, t.startTime,
                                  t.totalBytes, uint64_t(t.status), uint64_t(uint32_t(t.queuePosition)),
                                  uint64_t(t.suspendedUnreachable), uint64_t(t.showGraph2), uint64_t(t.resumed)})
        d.add(number);
    for (const double rate : {t.sendRateMax, t.transferSendRate, t.transferThroughputRate})
        d.add(rate);
    d.add(t.userData);

    // Added value by value instead of relying on ReportingServer's equality, which ignores the
    // user name; isWranglerView() depends on that name.
    const ReportingServer& server = t.reportingServer;
    for (const std::string* text : {&server.serverId, &server.address, &server.serverName, &server.userName})
        d.add(*text);
    for (const uint64_t number : {uint64_t(uint32_t(server.apiVersion)), uint64_t(server.port), server.monitorId,
                                  uint64_t(server.elevated)})
        d.add(number);
    d.add(server.locationId);

    const Destination& destination = t.destination;
    for (const std::string* text : {&destination.destinationId, &destination.lastDestinationServerId,
                                    &destination.destinationAddress, &destination.destinationIP})
        d.add(*text);
    for (const uint64_t number : {uint64_t(destination.destinationPort), destination.snapshotTime,
                                  destination.lastSendTime, destination.lastRecvTime})
        d.add(number);
    d.add(destination.sendRateAverage);

    d.add(t.manifest.manifestId);
    d.add(t.manifest.totalFiles);
    d.add(t.manifest.totalSize);

    // These must already be filled in, otherwise the digest describes the row with stale figures.
    const TransferMetrics& m = t.metrics;
    for (const QDateTime* time : {&m.start, &m.end, &m.snapshot})
        d.add(*time);
    d.add(uint64_t(m.elapsedMs));
    d.add(uint64_t(m.etaMs));
    d.add(m.remainingBytes);
    for (const double value : {m.progress, m.averageRate, m.currentRate, m.targetRate, m.retransmitPercent})
        d.add(value);
    return d.digest();
}

} // namespace

std::string Transfer::name() const
{
    return userDataValue(userData, "name");
}

std::string Transfer::description() const
{
    return userDataValue(userData, "description");
}

std::string Transfer::recvLocationId() const
{
    return userDataValue(userData, "recvLocationId");
}

// Presence is what counts: even an empty value marks a test transfer.
bool Transfer::isTestTransfer() const
{
    return userData.count("testTransfer") > 0;
}

bool Transfer::isConnectionTest() const
{
    return userData.count("connectionTest") > 0;
}

// True when an elevated login sees someone else's transfer: logged in as "admin", a row owned by
// "guest" qualifies and one owned by "admin" does not. A row without an owner never does.
bool Transfer::isWranglerView() const
{
    return reportingServer.elevated && !owner.empty() && owner != reportingServer.userName;
}

// Matches either end, the server that reported the transfer or the last known destination server.
bool Transfer::involvesServer(const std::string& serverId) const
{
    return reportingServer.serverId == serverId || destination.lastDestinationServerId == serverId;
}

// Two separate signals mean the same here, the limiting reason and the suspended flag, and either
// is enough.
bool Transfer::isUnreachable() const
{
    return limitedBy == "disconnected" || suspendedUnreachable;
}

// Stores the texts under the userData keys that name() and description() read, replacing values
// already there. It needs destinationPath, route, clientAddress and owner to be set beforehand.
// The translated text is stored, so it keeps the language in use at the time of the call.
void Transfer::labelWebDownload()
{
    QString label = QString::fromStdString(destinationPath);
    if (label.isEmpty())
        label = trMonitor("Web download");
    userData["name"] = label.toStdString();
    const QString kindText = route == "archive" ? trMonitor("archive") : trMonitor("file");
    const QString client = clientAddress.empty() ? trMonitor("an unknown address") : QString::fromStdString(clientAddress);
    QString text;
    // The values go in through a single arg() call, so a file name containing "%2" is shown as it
    // is and not replaced by the next value.
    if (!owner.empty())
        text = trMonitor("Web download of \"%1\" (%2) by %3 from share owned by %4")
                   .arg(label, kindText, client, QString::fromStdString(owner));
    else
        text = trMonitor("Web download of \"%1\" (%2) by %3").arg(label, kindText, client);
    userData["description"] = text.toStdString();
}

// Leaves out the snapshot time, the metrics and the digest, so two polls that differ only in when
// they were taken compare equal. A NaN in one of the rates makes a transfer unequal even to
// itself.
bool Transfer::operator==(const Transfer& other) const
{
    return std::tie(transferId, kind, owner, transferOwner, ownerToken, status, errorMessage, bytesAcked, bytesSent,
                    destinationPath, endTime, requestTime, startTime, totalBytes, sendRateMax, urgency, queuePosition,
                    limitedBy, limitedByReason, integrity, suspendedUnreachable, transport, requestedTransport,
                    connectionPath, transferSendRate, transferThroughputRate, showGraph2, userData, clientAddress, route,
                    resumed, reportingServer, destination, manifest)
        == std::tie(other.transferId, other.kind, other.owner, other.transferOwner, other.ownerToken, other.status,
                    other.errorMessage, other.bytesAcked, other.bytesSent, other.destinationPath, other.endTime,
                    other.requestTime, other.startTime, other.totalBytes, other.sendRateMax, other.urgency,
                    other.queuePosition, other.limitedBy, other.limitedByReason, other.integrity,
                    other.suspendedUnreachable, other.transport, other.requestedTransport, other.connectionPath,
                    other.transferSendRate, other.transferThroughputRate, other.showGraph2, other.userData,
                    other.clientAddress, other.route, other.resumed, other.reportingServer, other.destination,
                    other.manifest);
}

void readTransfer(const qv::JsonNode& item, Transfer& transfer)
{
    item.get("transferId", transfer.transferId);
    item.get("owner", transfer.owner);
    item.get("transferOwner", transfer.transferOwner);
    item.get("ownerToken", transfer.ownerToken);
    item.get("destinationId", transfer.destination.destinationId);
    item.get("manifestId", transfer.manifest.manifestId);
    item.get("errorMessage", transfer.errorMessage);
    item.get("bytesAcked", transfer.bytesAcked);
    item.get("bytesSent", transfer.bytesSent);
    item.get("destinationPath", transfer.destinationPath);
    readTime(item, "endTime", transfer.endTime);
    readTime(item, "snapshotTime", transfer.snapshotTime);
    readTime(item, "requestTime", transfer.requestTime);
    readTime(item, "startTime", transfer.startTime);
    item.get("totalBytes", transfer.totalBytes);
    item.get("urgency", transfer.urgency);
    item.getOr("queuePosition", transfer.queuePosition, 0, 0);
    item.getOr("limitedBy", transfer.limitedBy, std::string(), std::string());
    item.getOr("limitedByReason", transfer.limitedByReason, std::string(), std::string());
    item.getOr("integrity", transfer.integrity, std::string(), std::string());
    item.getOr("suspendedUnreachable", transfer.suspendedUnreachable, false, false);
    item.getOr("sendRateMax", transfer.sendRateMax, -1.0, -1.0);
    item.getOr("transport", transfer.transport, std::string(), std::string());
    // When no transport is named, it is derived from the congestion control the item reports. An
    // explicit transport takes precedence.
    if (transfer.transport.empty()) {
        std::string congestionControl;
        item.getOr("congestionControl", congestionControl, std::string(), std::string());
        transfer.transport = transportFromCongestionControl(congestionControl);
    }
    item.getOr("requestedTransport", transfer.requestedTransport, std::string(), std::string());
    item.getOr("connectionPath", transfer.connectionPath, std::string(), std::string());
    item.get("transferSendRate", transfer.transferSendRate);
    item.get("transferThroughputRate", transfer.transferThroughputRate);
    transfer.showGraph2 = false;
    std::string status;
    item.get("status", status);
    transfer.status = statusFromString(status);
    item.get("userData", transfer.userData);
}

void readWebDownload(const qv::JsonNode& item, Transfer& transfer)
{
    item.get("kind", transfer.kind);
    item.get("transferId", transfer.transferId);
    item.get("owner", transfer.owner);
    // The item's name goes into destinationPath, from which labelWebDownload() builds the visible
    // name.
    item.get("name", transfer.destinationPath);
    item.get("clientAddress", transfer.clientAddress);
    item.get("route", transfer.route);
    item.get("resumed", transfer.resumed);
    item.get("errorMessage", transfer.errorMessage);
    item.get("bytesSent", transfer.bytesSent);
    item.get("totalBytes", transfer.totalBytes);
    item.get("urgency", transfer.urgency);
    item.getOr("sendRateMax", transfer.sendRateMax, -1.0, -1.0);
    item.getOr("transport", transfer.transport, std::string(), std::string());
    item.get("transferThroughputRate", transfer.transferThroughputRate);
    readTime(item, "startTime", transfer.startTime);
    readTime(item, "endTime", transfer.endTime);
    readTime(item, "snapshotTime", transfer.snapshotTime);
    // A web download item is read for a start time but no request time, so the start stands in for
    // both.
    transfer.requestTime = transfer.startTime;
    // Progress and remaining bytes are computed from bytesAcked, so the sent count is copied
    // there. This and the rate copy below have to follow the reads of their sources.
    transfer.bytesAcked = transfer.bytesSent;
    transfer.transferSendRate = transfer.transferThroughputRate;
    transfer.showGraph2 = false;
    std::string status;
    item.get("status", status);
    transfer.status = statusFromString(status);
    // Comes after the reads because the label is composed from the fields they fill.
    transfer.labelWebDownload();
}

TransferMetrics computeTransferMetrics(const Transfer& transfer)
{
    TransferMetrics m;
    m.start = microsToDateTime(transfer.startTime);
    m.end = microsToDateTime(transfer.endTime);
    m.snapshot = microsToDateTime(transfer.snapshotTime);
    // An unfinished transfer is measured up to the server's own snapshot time, so the local clock
    // has no influence on the elapsed time.
    m.elapsedMs = elapsedBetween(transfer.startTime,
                                 transfer.endTime != kUnsetTime ? transfer.endTime : transfer.snapshotTime);
    m.remainingBytes = bytesLeft(transfer.totalBytes, transfer.bytesAcked);
    m.progress = transfer.totalBytes == 0
        ? 1.0
        : std::min(1.0, static_cast<double>(transfer.bytesAcked) / static_cast<double>(transfer.totalBytes));
    // A complete transfer shows the average over its whole run as its current rate too. In the
    // Error case neither rate is assigned, and both keep the defaults of TransferMetrics.
    if (transfer.status == Complete) {
        m.averageRate = m.currentRate = averageOver(transfer.totalBytes, m.elapsedMs);
    } else if (transfer.status != Error) {
        // An empty transfer is done whatever its state; others are never shown as done early.
        if (transfer.totalBytes != 0)
            m.progress = std::min(m.progress, 0.999);
        m.averageRate = transfer.destination.sendRateAverage;
        m.currentRate = transfer.transferThroughputRate;
    }
    // Uses the current rate, unlike the receiving side, which estimates from its average. The last
    // argument tells whether the item had a snapshot time.
    m.etaMs = estimateRemainingMs(m.remainingBytes, m.currentRate, transfer.snapshotTime != kUnsetTime);
    return m;
}

// A later change to the transfer or its metrics makes the digest out of date, so it has to be
// stamped again. A result of 0 means a NaN was found and the row has no digest.
void stampDigest(Transfer& transfer)
{
    transfer.digest = rowDigestOf(transfer);
}

} // namespace monitor
