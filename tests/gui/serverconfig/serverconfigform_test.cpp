/*
 * Checks the way from a server's settings to the texts of the configuration form and back.
 * formValuesOf turns a ServerInfo into field texts, and recordFormChanges compares edited texts
 * with the same info and marks whole groups (address, bandwidth, scheduler) in a change set. The
 * tests take limitedServer(), edit a field or two and look at which group is marked and which
 * values go with it. The change set belongs to the caller and is not reset between calls, so marks
 * from an earlier call remain.
 */
#include "core/serverconfig/serverconfigform.h"

#include <gtest/gtest.h>

using zx::velmorant::ServerInfo;
using Changes = ServerConfigRequest::ServerStateChanges;

namespace {

// Rates count in K, so 50000 shows as "50.0 M", and -1 stands for no limit. What is not set here
// keeps its default, which gives the tests a server without a limit on transfers per destination.
ServerInfo limitedServer()
{
    ServerInfo info;
    info.serverExternalAddress = "files.example";
    info.bandwidthLimits.incomingLimitActive = true;
    info.bandwidthLimits.incomingRateLimit = 50000.0f;
    info.bandwidthLimits.incomingMaxConnections = 8;
    info.bandwidthLimits.outgoingRateLimit = -1.0f;
    info.maxConcurrentTransfers = 4;
    return info;
}

} // namespace

TEST(ServerConfigForm, ServerValuesAsTheFieldsShowThem)
{
    const ServerConfigFormValues values = formValuesOf(limitedServer());
    EXPECT_EQ(values.incomingRate, QStringLiteral("50.0 M"));
    EXPECT_EQ(values.outgoingRate, QStringLiteral("off"));
    EXPECT_EQ(values.incomingConnections, QStringLiteral("8"));
    EXPECT_EQ(values.maxConcurrentTransfers, QStringLiteral("4"));
    EXPECT_EQ(values.maxTransfersPerDestination, QString()) << "0 is no limit and shows empty";
    EXPECT_TRUE(values.incomingLimitActive);

    EXPECT_EQ(formValuesOf(ServerInfo()).incomingConnections, QString()) << "no connection limit shows empty";
}

TEST(ServerConfigForm, UnchangedFormMarksNothing)
{
    const ServerInfo info = limitedServer();
    Changes changes;
    recordFormChanges(formValuesOf(info), info, changes);
    EXPECT_TRUE(changes.isEmpty());

    // Typing 0 where the server has no scheduler limit is the same value.
    ServerConfigFormValues values = formValuesOf(info);
    // The field showed an empty text, so comparing raw texts instead of the numbers behind them
    // would mark the scheduler group here.
    values.maxTransfersPerDestination = QStringLiteral("0");
    recordFormChanges(values, info, changes);
    EXPECT_FALSE(changes.schedulerChanged);
}

TEST(ServerConfigForm, RateTextsWithoutALimitSendMinusOne)
{
    // "no" and the empty text hold no number and still give -1, so such a rate is read as no limit
    // instead of being refused.
    const char* unlimited[] = {"off", "OFF", "auto", "-1", "", "no"};
    for (const char* text : unlimited)
        EXPECT_EQ(rateLimitOf(QString::fromUtf8(text)), -1.0f) << text;
    // K is the base unit: 24 K stays 24, and 2 M is 2 x 1000.
    EXPECT_EQ(rateLimitOf(QStringLiteral("24 K")), 24.0f);
    EXPECT_EQ(rateLimitOf(QStringLiteral("2 M")), 2000.0f);

    const ServerInfo info = limitedServer();
    for (const char* text : unlimited) {
        ServerConfigFormValues values = formValuesOf(info);
        values.incomingRate = QString::fromUtf8(text);
        Changes changes;
        recordFormChanges(values, info, changes);
        EXPECT_TRUE(changes.bandwidthChanged) << text;
        EXPECT_EQ(changes.incomingRateLimit, -1.0f) << text;
        // A marked group travels whole, so the untouched connection limit goes along with the new
        // rate.
        EXPECT_EQ(changes.incomingMaxConnections, 8);
        EXPECT_FALSE(changes.schedulerChanged);
    }
}

TEST(ServerConfigForm, LimitTexts)
{
    // No limit is -1 for connections but 0 for the scheduler below, so the two parsers are not
    // interchangeable. "00" is read as a number, not compared as a text.
    const std::pair<const char*, int32_t> connections[] = {{"", -1}, {"0", -1}, {"00", -1}, {"12", 12}};
    for (const auto& [text, limit] : connections)
        EXPECT_EQ(connectionLimitOf(QString::fromUtf8(text)), limit) << text;
    const std::pair<const char*, uint32_t> scheduler[] = {{"", 0}, {"0", 0}, {"x", 0}, {"7", 7}};
    for (const auto& [text, limit] : scheduler)
        EXPECT_EQ(schedulerLimitOf(QString::fromUtf8(text)), limit) << text;

    // Clearing a scheduler field sends 0, with the other three as they stand.
    const ServerInfo info = limitedServer();
    ServerConfigFormValues values = formValuesOf(info);
    values.maxConcurrentTransfers.clear();
    values.maxWeblinksPerDestination = QStringLiteral("3");
    Changes changes;
    recordFormChanges(values, info, changes);
    EXPECT_TRUE(changes.schedulerChanged);
    EXPECT_EQ(changes.maxConcurrentTransfers, 0u);
    EXPECT_EQ(changes.maxWeblinksPerDestination, 3u);
    EXPECT_FALSE(changes.bandwidthChanged);
}

TEST(ServerConfigForm, SwitchingTheIncomingLimitOffSendsThePanelsValues)
{
    const ServerInfo info = limitedServer();
    ServerConfigFormValues values = formValuesOf(info);
    values.incomingLimitActive = false;
    Changes changes;
    recordFormChanges(values, info, changes);
    EXPECT_TRUE(changes.bandwidthChanged);
    EXPECT_FALSE(changes.incomingLimitActive);
    // Only the switch changes. The rate does not become -1, which would lose the number the panel
    // shows.
    EXPECT_EQ(changes.incomingRateLimit, 50000.0f);
    EXPECT_EQ(changes.incomingMaxConnections, 8);
}

TEST(ServerConfigForm, MarkedGroupsStayMarkedForARetry)
{
    const ServerInfo info = limitedServer();
    ServerConfigFormValues values = formValuesOf(info);
    values.externalAddress = QStringLiteral(" files.example");
    Changes changes;
    recordFormChanges(values, info, changes);
    EXPECT_TRUE(changes.externalAddressChanged);
    EXPECT_EQ(changes.externalAddress, " files.example") << "the address is not trimmed";

    // The next Save finds the address as the server has it, and still sends the earlier mark.
    recordFormChanges(formValuesOf(info), info, changes);
    EXPECT_TRUE(changes.externalAddressChanged);
    EXPECT_EQ(changes.externalAddress, " files.example");
}

TEST(ServerConfigForm, RatesThatShowRoundedGoBackAsRead)
{
    ServerInfo info = limitedServer();
    // 12345 shows as 12.3 M, and reading that text back would give 12300. An untouched field
    // therefore has to count as the server's exact value, or a Save would lose 45 without an edit.
    info.bandwidthLimits.incomingRateLimit = 12345.0f;
    info.bandwidthLimits.outgoingRateLimit = 987.0f;
    ServerConfigFormValues values = formValuesOf(info);
    EXPECT_EQ(values.incomingRate, QStringLiteral("12.3 M"));
    Changes changes;
    recordFormChanges(values, info, changes);
    EXPECT_FALSE(changes.bandwidthChanged) << "an untouched rounded rate is no change";

    // Another field of the group changes: the rates go back exactly as read.
    values.borrowIncoming = !info.bandwidthLimits.borrowIncoming;
    recordFormChanges(values, info, changes);
    EXPECT_TRUE(changes.bandwidthChanged);
    EXPECT_EQ(changes.incomingRateLimit, 12345.0f);
    EXPECT_EQ(changes.outgoingRateLimit, 987.0f);

    // A rate the user typed is sent as typed.
    values.incomingRate = QStringLiteral("12.3 M");
    // 12.3 x 1000 = 12300 goes out here because the text differs from the one shown for 987, while
    // the same text in the incoming field stands for 12345.
    values.outgoingRate = QStringLiteral("12.3 M");
    recordFormChanges(values, info, changes);
    EXPECT_EQ(changes.incomingRateLimit, 12345.0f) << "the text shown is still the server's value";
    EXPECT_EQ(changes.outgoingRateLimit, 12300.0f);
}
