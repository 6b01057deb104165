#include "core/monitor/reportingserver.h"
#include "core/monitor/transferstatus.h"

#include "widgets/src/apptheme.h"

#include <gtest/gtest.h>

TEST(TransferStatus, StatusFromStringMatchesExactly)
{
    const std::pair<const char*, uint32_t> cases[] = {
        {"complete", 0},        {"error", 1},       {"sending", 2},    {"stalled", 3},
        {"waiting", 4},         {"held", 5},        {"suspended", 6},  {"pending", 7},
        {"resuming", 8},        {"not responding", 9}, {"receiving", 11}, {"canceled", 12},
        {"unknown", 13},        {"Complete", 13},   {"not-responding", 13}, {"destination unreachable", 13},
        {"", 13},               {" sending", 13},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(monitor::statusFromString(text), code) << text;
}

TEST(TransferStatus, CancellationAndUnreachable)
{
    const std::string cancelled = std::string("Failed: ") + cancellationMessage + " (by ann)";
    struct Case {
        uint32_t status;
        std::string message;
        bool unreachable;
        uint32_t effective;
        const char* name;
    };
    const Case cases[] = {
        {1, cancelled, false, 12, "canceled"},
        {2, cancelled, false, 2, "in progress"},
        {6, "", true, 10, "destination unreachable"},
        {2, "", true, 10, "destination unreachable"},
        {3, "", true, 3, "stalled"},
        {8, "", true, 8, "resuming"},
        {1, "", true, 1, "error"},
        {11, "", false, 11, "in progress"},
        {5, "", false, 5, "held by receiver"},
        {14, "", false, 14, "unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(effectiveStatus(c.status, c.message, c.unreachable), c.effective) << c.status;
        EXPECT_EQ(statusName(c.status, c.message, c.unreachable), c.name) << c.status;
    }
    EXPECT_EQ(statusWithCancellation(1, cancelled), 12u);
    EXPECT_EQ(statusWithCancellation(6, cancelled), 6u);
}

TEST(TransferStatus, ColoursFollowTheTheme)
{
    const AppTheme::Variant saved = AppTheme::currentVariant;
    AppTheme::currentVariant = AppTheme::Light;
    EXPECT_EQ(statusColour(0), AppTheme::color("status_ok"));
    EXPECT_EQ(progressColour(0), AppTheme::color("transfer_complete"));
    AppTheme::currentVariant = AppTheme::Dark;
    EXPECT_EQ(statusColour(0), AppTheme::color("transfer_complete"));
    EXPECT_EQ(statusColour(14), AppTheme::color("status_unknown"));
    EXPECT_EQ(statusColour(8), AppTheme::color("transfer_resuming"));
    EXPECT_EQ(statusColour(10), AppTheme::color("transfer_unresponsive"));
    const auto idle = statusPillColours(13);
    EXPECT_EQ(idle[0], AppTheme::color("pill_idle_bg"));
    EXPECT_EQ(idle[2], AppTheme::color("pill_idle_border"));
    EXPECT_EQ(statusPillColours(8)[1], AppTheme::color("pill_active_fg"));
    EXPECT_EQ(statusPillColours(9)[0], AppTheme::color("pill_error_bg"));
    AppTheme::currentVariant = saved;
}

TEST(TransferStatus, SmallTexts)
{
    EXPECT_TRUE(queuePositionText(0).isEmpty());
    EXPECT_EQ(queuePositionText(3), "number 3 in the queue");
    EXPECT_EQ(upperCaseOrDash("udp"), "UDP");
    EXPECT_EQ(upperCaseOrDash(""), "-");
    EXPECT_EQ(connectionPathName("direct"), "Direct");
    EXPECT_EQ(connectionPathName("reverse"), "Reverse dial");
    EXPECT_EQ(connectionPathName("relay"), "Relayed");
    EXPECT_EQ(connectionPathName("Direct"), "-");
    EXPECT_EQ(connectionPathName(""), "-");
    EXPECT_EQ(urgencyNames(), (std::vector<std::string>{"critical", "high", "medium", "low", "idle"}));
    EXPECT_EQ(microsToDateTime(1500).toMSecsSinceEpoch(), 1);
    EXPECT_FALSE(microsToDateTime(UINT64_MAX).isValid());

    monitor::ReportingServer server;
    server.address = "10.1.1.1";
    EXPECT_EQ(server.displayName(), "10.1.1.1");
    server.serverName = "alpha";
    EXPECT_EQ(server.displayName(), "alpha (10.1.1.1)");
}

TEST(TransferStatus, TokensAreNeverShownWhole)
{
    EXPECT_EQ(shortenedToken("abcdefghijklmnop"), "token ...mnop");
    EXPECT_EQ(shortenedToken("short"), "token ...");
    EXPECT_TRUE(shortenedToken("").isEmpty());
}
