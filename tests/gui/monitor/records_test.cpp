/*
 * Checks how monitor records are filled from JSON, measured and compared. Most reading tests pass
 * a JSON text through withJson to a lambda, which fills a default-made record and checks its
 * fields; a text that does not parse fails the test and the lambda never runs. The metric tests
 * skip JSON: they set the fields themselves and hand the record to the compute functions. The
 * comparison tests start from one record, copy it by value and change a field or two, so a failure
 * points at the field that was changed. No test leaves anything behind for another.
 */
#include "recordtestdata.h"

#include "core/monitor/destination.h"
#include "core/monitor/manifestinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using recordtest::withJson;

TEST(MonitorRecords, DefaultsOfNewRecords)
{
    const monitor::Transfer t;
    EXPECT_EQ(t.status, monitor::Unknown);
    EXPECT_EQ(t.urgency, "medium");
    EXPECT_EQ(t.sendRateMax, -1.0);
    // Unset times are the largest value and not 0, so a time that was never reported stays
    // distinct from a reported 0. Readers keep this default for a field that is absent or null.
    for (uint64_t time : {t.startTime, t.endTime, t.requestTime, t.snapshotTime})
        EXPECT_EQ(time, UINT64_MAX);
    EXPECT_EQ(t.reportingServer.apiVersion, 16);
    EXPECT_TRUE(t.userData.empty());
    EXPECT_FALSE(t.metrics.start.isValid());
    EXPECT_FALSE(t.metrics.snapshot.isValid());

    const monitor::RecvTransfer r;
    EXPECT_EQ(r.status, monitor::Unknown);
    EXPECT_EQ(r.startTime, UINT64_MAX);
    EXPECT_EQ(r.endTime, UINT64_MAX);
    EXPECT_EQ(r.sourcePort, 0);
    EXPECT_EQ(r.sessionId, 0);
}

TEST(MonitorRecords, TransportFallsBackToCongestionControl)
{
    struct Case {
        const char* json;
        const char* transport;
    };
    // An explicit transport wins over congestionControl, and a null one counts as absent. Without
    // it, "tcp" gives tcp and the three listed udp algorithms give udp. The comparison is
    // case-sensitive, so "TCP" names no transport and leaves the text empty.
    const Case cases[] = {
        {R"({"congestionControl":"cubic"})", "udp"},
        {R"({"congestionControl":"bbr"})", "udp"},
        {R"({"congestionControl":"auto"})", "udp"},
        {R"({"congestionControl":"tcp"})", "tcp"},
        {R"({"congestionControl":"TCP"})", ""},
        {R"({})", ""},
        {R"({"transport":null,"congestionControl":"cubic"})", "udp"},
        {R"({"transport":"tcp","congestionControl":"cubic"})", "tcp"},
    };
    for (const Case& c : cases) {
        // The lambda may capture the case by reference because withJson calls it before returning,
        // while the parsed nodes still exist.
        withJson(c.json, [&](const qv::JsonNode& item) {
            monitor::Transfer t;
            readTransfer(item, t);
            EXPECT_EQ(t.transport, c.transport) << c.json;
        });
    }
}

TEST(MonitorRecords, ReadTransferTakesTheReportAndMapsTheStatus)
{
    // The two nulls must not disturb the record: endTime stays UINT64_MAX and queuePosition is 0.
    // The nested ids land in the destination and manifest members, while name and recvLocationId
    // are read out of userData.
    withJson(R"({"transferId":"t1","owner":"ann","destinationId":"d1","manifestId":"m1","status":"sending",
                 "bytesAcked":10,"totalBytes":100,"requestTime":5,"endTime":null,"queuePosition":null,
                 "userData":{"name":"N","recvLocationId":"{x}"},"urgency":"high","sendRateMax":500.5})",
             [](const qv::JsonNode& item) {
                 monitor::Transfer t;
                 readTransfer(item, t);
                 EXPECT_EQ(t.transferId, "t1");
                 EXPECT_EQ(t.destination.destinationId, "d1");
                 EXPECT_EQ(t.manifest.manifestId, "m1");
                 EXPECT_EQ(t.status, monitor::Sending);
                 EXPECT_EQ(t.requestTime, 5u);
                 EXPECT_EQ(t.endTime, UINT64_MAX);
                 EXPECT_EQ(t.queuePosition, 0);
                 EXPECT_EQ(t.name(), "N");
                 EXPECT_EQ(t.recvLocationId(), "{x}");
                 EXPECT_EQ(t.urgency, "high");
                 EXPECT_EQ(t.sendRateMax, 500.5);
             });
    // Status texts are matched by exact case: "sending" above is recognised, but "Complete" with a
    // capital is not and ends as Unknown.
    withJson(R"({"status":"Complete"})", [](const qv::JsonNode& item) {
        monitor::Transfer t;
        readTransfer(item, t);
        EXPECT_EQ(t.status, monitor::Unknown);
    });
}

TEST(MonitorRecords, WebDownloadsAreLabelled)
{
    struct Case {
        const char* json;
        const char* name;
        const char* description;
    };
    const Case cases[] = {
        {R"({"kind":"web"})", "Web download", "Web download of \"Web download\" (file) by an unknown address"},
        {R"({"kind":"web","name":"a.zip","route":"archive","clientAddress":"1.2.3.4","owner":"ann"})", "a.zip",
         "Web download of \"a.zip\" (archive) by 1.2.3.4 from share owned by ann"},
        {R"({"kind":"web","name":"b","route":"Archive"})", "b", "Web download of \"b\" (file) by an unknown address"},
    };
    for (const Case& c : cases) {
        withJson(c.json, [&](const qv::JsonNode& item) {
            monitor::Transfer t;
            readWebDownload(item, t);
            EXPECT_EQ(t.name(), c.name);
            EXPECT_EQ(t.description(), c.description);
        });
    }
    // Web downloads report under other field names than transfers: startTime fills requestTime,
    // bytesSent fills bytesAcked, and the throughput fills transferSendRate.
    withJson(R"({"startTime":7,"bytesSent":9,"transferThroughputRate":3.5})", [](const qv::JsonNode& item) {
        monitor::Transfer t;
        readWebDownload(item, t);
        EXPECT_EQ(t.requestTime, 7u);
        EXPECT_EQ(t.bytesAcked, 9u);
        EXPECT_EQ(t.transferSendRate, 3.5);
    });
}

TEST(MonitorRecords, OutgoingMetrics)
{
    struct Case {
        const char* what;
        monitor::Status status;
        uint64_t acked;
        uint64_t total;
        double throughput;
        double progress;
        int64_t etaMs;
    };
    // Progress stops at 0.999 until the status is Complete, so a row cannot look finished too
    // early; a total of 0 is the exception and shows 1.0. An eta of -1 means unknown, as when the
    // throughput is 0 or below 1 kbit/s. In the 1 MB case, 1,000,000 bytes are 8,000,000 bits,
    // which take 1 s at 8000 kbit/s, hence 1000 ms.
    const Case cases[] = {
        {"all acked but still sending", monitor::Sending, 1000, 1000, 0, 0.999, -1},
        {"nothing to send", monitor::Sending, 0, 0, 0, 1.0, -1},
        {"empty and complete", monitor::Complete, 0, 0, 0, 1.0, -1},
        {"8000 kbit/s, 1 MB left", monitor::Sending, 0, 1000000, 8000.0, 0.0, 1000},
        {"below 1 kbit/s", monitor::Sending, 0, 1000000, 0.5, 0.0, -1},
        {"more acked than the total", monitor::Sending, 2000, 1000, 8000.0, 0.999, 0},
    };
    for (const Case& c : cases) {
        monitor::Transfer t;
        t.status = c.status;
        t.bytesAcked = c.acked;
        t.totalBytes = c.total;
        t.transferThroughputRate = c.throughput;
        t.snapshotTime = 1700000000000000;
        const auto m = computeTransferMetrics(t);
        EXPECT_DOUBLE_EQ(m.progress, c.progress) << c.what;
        EXPECT_EQ(m.etaMs, c.etaMs) << c.what;
        // The byte counts are unsigned, so 1000 - 2000 would wrap to a huge number. This bound
        // catches that in the last case, where nothing may remain.
        EXPECT_LE(m.remainingBytes, c.total) << c.what;
    }
}

TEST(MonitorRecords, CompleteTransferRates)
{
    monitor::Transfer t;
    t.status = monitor::Complete;
    t.totalBytes = 1000000;
    t.bytesAcked = 1000000;
    // Start and end are still UINT64_MAX here. The transfer counts as never started, so elapsed
    // time and both rates are 0 instead of coming from a division by zero or a difference of unset
    // times.
    const auto unstarted = computeTransferMetrics(t);
    EXPECT_EQ(unstarted.elapsedMs, 0);
    EXPECT_EQ(unstarted.averageRate, 0);
    EXPECT_EQ(unstarted.currentRate, 0);

    t.startTime = 1700000000000000;
    // Record times are in microseconds while the metrics are in milliseconds, so 2,000,000 here
    // becomes 2000 there.
    t.endTime = t.startTime + 2000000;
    const auto done = computeTransferMetrics(t);
    EXPECT_EQ(done.elapsedMs, 2000);
    EXPECT_DOUBLE_EQ(done.averageRate, 4000.0); // 8,000,000 bits in 2 s
    // No throughput was set on the record; for a complete transfer the current rate comes out
    // equal to the average.
    EXPECT_DOUBLE_EQ(done.currentRate, 4000.0);
    EXPECT_EQ(done.progress, 1.0);
}

TEST(MonitorRecords, IncomingMetricsStayInRange)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case {
        double progress;
        uint64_t size;
        uint64_t remaining;
        double shown;
    };
    // Remaining bytes follow from progress times size: 0.25 of 1000 leaves 750. Values above 1
    // count as all received, while negative ones and NaN count as nothing received. UINT64_MAX has
    // no exact double and rounds up to 2^64, which no longer fits the integer type, so converting
    // the product back needs a bound. A size of 0 shows 1.0 whatever progress is reported.
    const Case cases[] = {
        {0.25, 1000, 750, 0.25},
        {1.0, 1000, 0, 0.999},
        {1.7, 1000, 0, 0.999},
        {-0.5, 1000, 1000, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 1000, 1000, 0.0},
        {1.0, UINT64_MAX, 0, 0.999},
        {0.5, 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        monitor::RecvTransfer r;
        r.status = monitor::Receiving;
        r.progress = c.progress;
        r.size = c.size;
        r.rate = 8000.0;
        const auto m = computeRecvTransferMetrics(r, now);
        EXPECT_EQ(m.remainingBytes, c.remaining) << c.progress;
        EXPECT_DOUBLE_EQ(m.progress, c.shown) << c.progress;
        // The record reports a rate of 8000 but has no start time; its current rate is still
        // expected to be 0, and its eta must not be negative.
        EXPECT_EQ(m.currentRate, 0);
        EXPECT_GE(m.etaMs, 0);
    }
}

TEST(MonitorRecords, EqualityIgnoresTheServerClock)
{
    auto a = recordtest::transfer("t1", "A");
    a->startTime = 1700000000000000;
    a->snapshotTime = a->startTime + 1000000;
    a->metrics = computeTransferMetrics(*a);
    // The copy is the same transfer seen 5 s later. Equality leaves out the snapshot time and the
    // metrics derived from it, but rowTie takes in the elapsed time.
    monitor::Transfer b = *a;
    b.snapshotTime += 5000000;
    b.metrics = computeTransferMetrics(b);
    EXPECT_TRUE(*a == b);
    EXPECT_NE(a->rowTie(), b.rowTie()) << "elapsed time moved, so the row repaints";

    // The login name and API version of the reporting server count neither for equality nor for
    // the row, but the elevated flag does count for equality.
    monitor::Transfer c = *a;
    c.reportingServer.userName = "other";
    c.reportingServer.apiVersion = 60;
    EXPECT_TRUE(*a == c);
    EXPECT_EQ(a->rowTie(), c.rowTie());
    c.reportingServer.elevated = true;
    EXPECT_FALSE(*a == c);

    monitor::Transfer d = *a;
    d.destination.lastRecvTime = 5; // in the record, not in the row
    EXPECT_FALSE(*a == d);
    EXPECT_EQ(a->rowTie(), d.rowTie());
}

TEST(MonitorRecords, IncomingRowComparison)
{
    auto a = recordtest::recvTransfer("r1");
    monitor::RecvTransfer b = *a;
    b.filePaths = {"x"};
    EXPECT_TRUE(monitor::RecvTransfer::sameRow(*a, b));
    // The path list itself does not count for the row: the record without paths and b with one
    // path were just found the same. So leftOut, whose list is empty too, must differ from b by
    // something else that leaveOutFileLists changes.
    monitor::RecvTransfer leftOut = b;
    leftOut.leaveOutFileLists();
    EXPECT_FALSE(monitor::RecvTransfer::sameRow(b, leftOut)) << "the lists take the record without its files";
    EXPECT_TRUE(leftOut.filePaths.empty());
    b.progress = 0.5;
    EXPECT_FALSE(monitor::RecvTransfer::sameRow(*a, b));
}

TEST(MonitorRecords, ReadRecvTransfer)
{
    // Without an "info" object the top-level fields are still read and the id stays empty.
    withJson(R"({"status":"receiving","progress":0.5,"rate":12.0,"lastErrorMsg":"e"})", [](const qv::JsonNode& item) {
        monitor::RecvTransfer r;
        readRecvTransfer(item, r);
        EXPECT_TRUE(r.transferId.empty());
        EXPECT_EQ(r.status, monitor::Receiving);
        EXPECT_EQ(r.progress, 0.5);
        EXPECT_EQ(r.lastErrorMsg, "e");
    });
    // The id, source and file fields sit inside "info", while the status stays at the top level.
    // The missing endTime keeps its UINT64_MAX default.
    withJson(R"({"status":"complete","info":{"transferId":"r","sourceAddr":"h","sourcePort":7,"tokenUser":true,
                 "filePaths":["a","b"],"fileSizes":[1,2],"userData":{"name":"n"},"startTime":3}})",
             [](const qv::JsonNode& item) {
                 monitor::RecvTransfer r;
                 readRecvTransfer(item, r);
                 EXPECT_EQ(r.transferId, "r");
                 EXPECT_EQ(r.sourcePort, 7);
                 EXPECT_TRUE(r.tokenUser);
                 EXPECT_EQ(r.filePaths.size(), 2u);
                 EXPECT_EQ(r.fileSizes.at(1), 2u);
                 EXPECT_EQ(r.name(), "n");
                 EXPECT_EQ(r.startTime, 3u);
                 EXPECT_EQ(r.endTime, UINT64_MAX);
             });
}

TEST(MonitorRecords, AFinishedIncomingRecordIsKnownUnchangedWithoutItsPaths)
{
    const std::string kept = R"({"status":"complete","progress":1.0,"info":{"transferId":"r","size":9,"endTime":5,
                                  "filePaths":["a","b"]}})";
    monitor::RecvTransfer record;
    withJson(kept, [&](const qv::JsonNode& item) { readRecvTransfer(item, record); });
    // Compared with the kept text, most cases change one thing. Other paths in the same number
    // still count as unchanged, since the paths themselves are not compared; three paths instead
    // of two do not. A new id, status, size, end time or error text makes a difference, and so
    // does a report with no "info".
    const std::vector<std::pair<std::string, bool>> cases = {
        {kept, true},
        {R"({"status":"complete","progress":1.0,"info":{"transferId":"r","size":9,"endTime":5,
             "filePaths":["c","d"]}})", true},
        {R"({"status":"complete","progress":1.0,"info":{"transferId":"s","size":9,"endTime":5,
             "filePaths":["a","b"]}})", false},
        {R"({"status":"error","progress":1.0,"info":{"transferId":"r","size":9,"endTime":5,
             "filePaths":["a","b"]}})", false},
        {R"({"status":"complete","progress":1.0,"info":{"transferId":"r","size":10,"endTime":5,
             "filePaths":["a","b"]}})", false},
        {R"({"status":"complete","progress":1.0,"info":{"transferId":"r","size":9,"endTime":6,
             "filePaths":["a","b"]}})", false},
        {R"({"status":"complete","progress":1.0,"info":{"transferId":"r","size":9,"endTime":5,
             "filePaths":["a","b","c"]}})", false},
        {R"({"status":"complete","progress":1.0,"lastErrorMsg":"e","info":{"transferId":"r","size":9,"endTime":5,
             "filePaths":["a","b"]}})", false},
        {R"({"status":"complete","progress":1.0})", false},
    };
    // Leaving out the lists must not change any answer. For the case with three paths this means
    // that the number of paths has to outlive the list itself.
    monitor::RecvTransfer leftOut = record;
    leftOut.leaveOutFileLists();
    for (const auto& [json, same] : cases) {
        withJson(json, [&](const qv::JsonNode& item) {
            EXPECT_EQ(monitor::reportsUnchanged(item, record), same) << json;
            EXPECT_EQ(monitor::reportsUnchanged(item, leftOut), same) << "without its lists: " << json;
        });
    }
}

TEST(MonitorRecords, DestinationAndManifestKeepTheirIds)
{
    // An id that is already set is kept even if the JSON names another; only a record without one
    // takes it from there. Unlike a transfer's times, the destination's times are 0 when nothing
    // was reported.
    withJson(R"({"destinationId":"new","destinationIP":"1.2.3.4","destinationPort":9,"lastRecvTime":null})",
             [](const qv::JsonNode& item) {
                 monitor::Destination d;
                 d.destinationId = "kept";
                 readDestination(item, d);
                 EXPECT_EQ(d.destinationId, "kept");
                 EXPECT_EQ(d.snapshotTime, 0u);
                 EXPECT_EQ(d.lastRecvTime, 0u);
                 // The IP and port are put in brackets after the destination address, which is
                 // still empty here, hence the leading space. Once the address equals the IP, it
                 // is shown only once.
                 EXPECT_EQ(d.addressText(), " (1.2.3.4:9)");
                 d.destinationAddress = "1.2.3.4";
                 EXPECT_EQ(d.addressText(), "1.2.3.4:9");
                 monitor::Destination fresh;
                 readDestination(item, fresh);
                 EXPECT_EQ(fresh.destinationId, "new");
             });
    withJson(R"({"manifestId":"other","totalFiles":3})", [](const qv::JsonNode& item) {
        monitor::ManifestInfo m;
        m.manifestId = "kept";
        readManifestInfo(item, m);
        EXPECT_EQ(m.manifestId, "kept");
        EXPECT_EQ(m.totalFiles, 3u);
        EXPECT_EQ(m.totalSize, 0u);
    });
}

TEST(MonitorRecords, WranglerViewAndServerInvolvement)
{
    monitor::Transfer t;
    t.reportingServer.elevated = true;
    t.reportingServer.userName = "admin";
    t.reportingServer.serverId = "S1";
    t.destination.lastDestinationServerId = "S2";
    t.owner = "ann";
    // A wrangler view needs an elevated login and an owner who is someone else. It is false when
    // the owner is the login itself, and also when no owner is known.
    EXPECT_TRUE(t.isWranglerView());
    t.owner = "admin";
    EXPECT_FALSE(t.isWranglerView());
    t.owner.clear();
    EXPECT_FALSE(t.isWranglerView());
    // Both ends count: S1 is the reporting server and S2 the last destination server.
    EXPECT_TRUE(t.involvesServer("S1"));
    EXPECT_TRUE(t.involvesServer("S2"));
    EXPECT_FALSE(t.involvesServer("S3"));
}
