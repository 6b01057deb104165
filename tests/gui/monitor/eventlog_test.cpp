/*
 * Feeds hand-written event JSON straight into an EventLogWindow, with no server or thread, and
 * checks the plots, bands and totals it derives. feed stamps each event relative to kStart, adds
 * its row to the log and has the window decode it; update supplies the members that let a
 * transferUpdated event be plotted. The window carries state from one event to the next, so each
 * test is a timeline whose order and gaps in seconds decide the outcome.
 */
#include "recordtestdata.h"

#include "core/monitor/eventlogwindow.h"

#include <gtest/gtest.h>

using recordtest::withJson;

namespace {

constexpr uint64_t kStart = 1700000000000000; // µs

// Appends the event's row and decodes it, as the event-log request does.
void feed(EventLogWindow& window, const std::string& name, double atSeconds, const std::string& members = "")
{
    // Seconds become microseconds on top of kStart, so 3 gives kStart + 3000000.
    const uint64_t timestamp = kStart + uint64_t(atSeconds * 1e6);
    std::string json = "{\"_event\":\"" + name + "\",\"_timestamp\":" + std::to_string(timestamp);
    if (!members.empty())
        json += "," + members;
    json += "}";
    withJson(json, [&](const qv::JsonNode& event) {
        // The row is added here and not by decodeEvent, so events.size() counts events that plot
        // nothing too.
        window.eventLog->events.push_back({timestamp, QString::fromStdString(name), QString()});
        window.decodeEvent(event);
    });
}

std::string update(const std::string& more = "")
{
    // startTime equals kStart, so a plotted x is simply the atSeconds passed to feed.
    return "\"startTime\":" + std::to_string(kStart) + ",\"bytesAcked\":1000" + (more.empty() ? "" : "," + more);
}

} // namespace

TEST(EventLog, DetailText)
{
    withJson(R"({"b":1.5,"a":{"c":7},"_event":"x","d":true})", [](const qv::JsonNode& node) {
        QString text;
        monitor::appendEventDetails(node, "<b>%1</b>=", text);
        // Plain members come first and nested objects after them, without the key "a" and without
        // a separator. "_event" is left out, and only the fractional number gets four decimals.
        EXPECT_EQ(text, "<b>b</b>=1.5000, <b>d</b>=true<b>c</b>=7");
    });
    withJson(R"({"s":"<i>x</i>","l":[{"k":1},[],2]})", [](const qv::JsonNode& node) {
        QString text;
        monitor::appendEventDetails(node, "<b>%1</b>=", text);
        // An array prints its size and then its elements: the object's member, the empty array's
        // own size, and a notice for the bare number.
        EXPECT_EQ(text, "<b>s</b>=&quot;&lt;i&gt;x&lt;/i&gt;&quot;_size=3, <b>k</b>=1_size=0, ** Type not handled: 3")
            << "server text is escaped for rich text";
    });
    withJson(R"({})", [](const qv::JsonNode& node) {
        QString text;
        monitor::appendEventDetails(node, "<b>%1</b>=", text);
        EXPECT_EQ(text, "_empty=true");
    });
}

TEST(EventLog, NothingIsPlottedBeforeTheStartIsKnown)
{
    EventLogWindow window;
    feed(window, "transferCreated", 0);
    // A startTime of 0 counts as unknown, so even an update with bytesAcked plots nothing.
    feed(window, "transferUpdated", 1, "\"bytesAcked\":5,\"startTime\":0");
    feed(window, "transferSuspended", 2, "\"suspendTime\":" + std::to_string(kStart + 2000000));
    EXPECT_EQ(window.eventLog->events.size(), 3u);
    EXPECT_TRUE(window.eventLog->bytesTransferred.raw.points.empty());
    EXPECT_TRUE(window.eventLog->stateBands.empty());
    feed(window, "transferUpdated", 3, update());
    // Only the new update is plotted; the earlier events are not added once the start is known.
    EXPECT_EQ(window.eventLog->bytesTransferred.raw.points.size(), 1u);
    EXPECT_DOUBLE_EQ(window.eventLog->bytesTransferred.raw.points.front().x, 3.0);
}

TEST(EventLog, StateBands)
{
    EventLogWindow window;
    feed(window, "transferUpdated", 1, update());
    feed(window, "transferSuspended", 10, "\"suspendTime\":" + std::to_string(kStart + 10000000));
    feed(window, "transferResumed", 11, "\"resumeTime\":" + std::to_string(kStart + 11000000));
    EXPECT_TRUE(window.eventLog->stateBands.empty()) << "a band shorter than 3 s is removed";
    EXPECT_EQ(window.suspendedTotal, 1000000u) << "but the suspension still counts";

    // Disconnected from 20 s to 25 s makes a 5 s band, long enough to stay.
    feed(window, "transferUpdated", 20, update("\"limitedBy\":\"disconnected\""));
    feed(window, "transferUpdated", 25, update("\"limitedBy\":\"fullSpeed\""));
    ASSERT_EQ(window.eventLog->stateBands.size(), 1u);
    EXPECT_EQ(window.eventLog->stateBands[0].state, 1);
    EXPECT_FALSE(window.eventLog->stateBands[0].open);
    // The gap since the band closed is 35 - 25 = 10 s, under the 15 s limit.
    feed(window, "transferUpdated", 35, update("\"limitedBy\":\"disconnected\""));
    ASSERT_EQ(window.eventLog->stateBands.size(), 1u) << "within 15 s the band reopens";
    EXPECT_TRUE(window.eventLog->stateBands[0].open);
    feed(window, "transferUpdated", 40, update("\"limitedBy\":\"rateCap\""));
    // Here the gap is 60 - 40 = 20 s, so the old band is left closed.
    feed(window, "transferUpdated", 60, update("\"limitedBy\":\"disconnected\""));
    EXPECT_EQ(window.eventLog->stateBands.size(), 2u) << "15 s or more later a new band starts";
}

TEST(EventLog, UrgencyChangesThatAreRevertedQuicklyVanish)
{
    EventLogWindow window;
    // The first urgency is only the starting value and records no change.
    feed(window, "transferUpdated", 1, update("\"urgency\":\"medium\""));
    feed(window, "transferUpdated", 20, update("\"urgency\":\"high\""));
    feed(window, "transferUpdated", 22, update("\"urgency\":\"medium\""));
    EXPECT_TRUE(window.eventLog->urgencyChanges.empty());
    feed(window, "transferUpdated", 40, update("\"urgency\":\"high\""));
    // High lasts 3 s before low replaces it, so both steps merge into one change from medium to
    // low.
    feed(window, "transferUpdated", 43, update("\"urgency\":\"low\""));
    ASSERT_EQ(window.eventLog->urgencyChanges.size(), 1u);
    EXPECT_EQ(window.eventLog->urgencyChanges[0].from, "medium");
    EXPECT_EQ(window.eventLog->urgencyChanges[0].to, "low");
}

TEST(EventLog, RatesCapsAndTheEnd)
{
    EventLogWindow window;
    feed(window, "transferUpdated", 1,
         update("\"transferThroughputRate\":100,\"transferSendRate\":50,\"effectiveRateCapBps\":1000,"
                "\"rateCapSource\":\"receiver transfer allocation\",\"limitedBy\":\"measuring\""));
    feed(window, "transferUpdated", 2,
         update("\"transferThroughputRate\":100,\"effectiveRateCapBps\":2000,\"rateCapSource\":\"server\","
                "\"limitedBy\":\"senderHost\""));
    const monitor::EventLog& log = *window.eventLog;
    ASSERT_EQ(log.rateCap.raw.points.size(), 1u) << "the receiver's allocation is no cap";
    // Rates arrive in bytes and are plotted in bits per second: 2000 * 8 = 16000, and likewise 50
    // * 8 = 400 for the send rate.
    EXPECT_DOUBLE_EQ(log.rateCap.raw.points[0].y, 16000.0);
    EXPECT_EQ(log.rateCapSource, "server");
    ASSERT_EQ(log.throughput.raw.points.size(), 2u);
    // The flag carries the limitedBy reason of the same update: 2 for measuring, 9 for senderHost.
    EXPECT_EQ(log.throughput.raw.points[0].flag, 2);
    EXPECT_EQ(log.throughput.raw.points[1].flag, 9);
    EXPECT_DOUBLE_EQ(log.sendRate.raw.points[0].y, 400.0);

    // The closing point is the average over the whole transfer. It divides by endTime - startTime,
    // 4 s, although the event itself comes at 5 s.
    feed(window, "transferUpdated", 5,
         "\"startTime\":" + std::to_string(kStart) + ",\"bytesAcked\":1000000,\"endTime\":"
             + std::to_string(kStart + 4000000));
    EXPECT_DOUBLE_EQ(log.throughput.raw.points.back().y, 2000000.0) << "8,000,000 bits over 4 s";
    EXPECT_EQ(log.throughput.raw.points.back().flag, -1);
    EXPECT_DOUBLE_EQ(log.sendRate.raw.points.back().y, 0.0);
}
