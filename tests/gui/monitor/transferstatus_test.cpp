/*
 * Checks the functions that turn a transfer's raw status, message and reachability into the code,
 * name and colours on display, along with small text helpers. Status text is first parsed to a
 * code, which a cancellation message or an unreachable destination may then replace; names are
 * checked on that combined result, colours on a code alone. Most checks are tables of inputs and
 * written-out results, and the colour test also switches the application's theme variant.
 */
#include "core/monitor/reportingserver.h"
#include "core/monitor/transferstatus.h"

#include "widgets/src/apptheme.h"

#include <gtest/gtest.h>

// Anything but an exact match gives 13: other capitals, a hyphen for the space, or a leading
// blank. No text here yields 10, not even "destination unreachable", because that code is derived
// from the separate reachability flag.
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
    // Text on both sides of the cancellation message shows that it is found anywhere within the
    // message, not only as the whole of it.
    const std::string cancelled = std::string("Failed: ") + cancellationMessage + " (by ann)";
    struct Case {
        uint32_t status;
        std::string message;
        bool unreachable;
        uint32_t effective;
        const char* name;
    };
    // A cancellation message changes only an error (1) to 12; 2 and 6 keep their code. The
    // unreachable flag turns 2 and 6 into 10 but leaves 1, 3 and 8 alone. Names are not the
    // reverse of parsing: 2 and 11 both read "in progress".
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

// Expected colours are written out: an unknown name reads as opaque black, so every expectation
// must differ from black in its variant, or a misspelt name in the code would pass.
TEST(TransferStatus, ColoursFollowTheTheme)
{
    // The three pill values must stay together, last and in this order, since their distance from
    // PillBg is the index into statusPillColours: PillFg gives 1 and PillBorder 2.
    enum Pick { Status, Progress, PillBg, PillFg, PillBorder };
    const auto pick = [](Pick what, uint32_t status) {
        switch (what) {
        case Status:
            return statusColour(status);
        case Progress:
            return progressColour(status);
        default:
            return statusPillColours(status)[what - PillBg];
        }
    };
    struct Case {
        AppTheme::Variant variant;
        Pick what;
        uint32_t status;
        QRgb expected;
    };
    const Case cases[] = {
        {AppTheme::Light, Status, 0, 0x4e8000},      {AppTheme::Light, Progress, 0, 0x7fd000},
        {AppTheme::Dark, Status, 0, 0x24bea2},       {AppTheme::Dark, Status, 8, 0xd9b64c},
        {AppTheme::Dark, Status, 10, 0x1c64a9},      {AppTheme::Light, Status, 14, 0x8fa0ab},
        {AppTheme::Light, Status, 3, 0x8fa0ab},      {AppTheme::Dark, Status, 1, 0xe65245},
        {AppTheme::Dark, PillBg, 13, 0xd9b64c},      {AppTheme::Dark, PillBorder, 13, 0xd9b64c},
        {AppTheme::Light, PillFg, 8, 0x2c5585},      {AppTheme::Dark, PillBg, 9, 0xe65245},
        {AppTheme::Light, PillBg, 0, 0xf1fbdf},
    };
    // currentVariant is static, so what the loop sets would outlast this test; the value found
    // here is put back after the last case.
    const AppTheme::Variant saved = AppTheme::currentVariant;
    for (const Case& c : cases) {
        AppTheme::currentVariant = c.variant;
        // Tests the table, not the code: an entry of black would be equal to the fallback. fromRgb
        // ignores the missing alpha byte and makes the colour opaque.
        ASSERT_NE(QColor::fromRgb(c.expected), QColor(Qt::black)) << "the fallback cannot tell a misspelt name";
        EXPECT_EQ(pick(c.what, c.status), QColor::fromRgb(c.expected))
            << "variant " << c.variant << ", pick " << c.what << ", status " << c.status;
    }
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
    // Fractions of a millisecond are cut off, not rounded: 1500 microseconds give 1.
    EXPECT_EQ(microsToDateTime(1500).toMSecsSinceEpoch(), 1);
    // The largest value must give an invalid date rather than one in the far future.
    EXPECT_FALSE(microsToDateTime(UINT64_MAX).isValid());

    monitor::ReportingServer server;
    // Without a name the address stands alone; once a name is set, the address moves into
    // brackets.
    server.address = "10.1.1.1";
    EXPECT_EQ(server.displayName(), "10.1.1.1");
    server.serverName = "alpha";
    EXPECT_EQ(server.displayName(), "alpha (10.1.1.1)");
}

TEST(TransferStatus, TokensAreNeverShownWhole)
{
    // Only the last four characters are shown, here of sixteen. For the five characters of "short"
    // that would reveal nearly everything, so none appear.
    EXPECT_EQ(shortenedToken("abcdefghijklmnop"), "token ...mnop");
    EXPECT_EQ(shortenedToken("short"), "token ...");
    EXPECT_TRUE(shortenedToken("").isEmpty());
}
