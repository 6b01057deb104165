/*
 * Pins down the exact texts made from byte counts, durations and tooltip keys. The functions under
 * test take plain values and return strings, so the tests are mostly tables of input and expected
 * text, with the input printed on failure. The rows sit at the edges where a unit, a digit or a
 * missing entry changes the result.
 */
#include "core/values/texts/bytesize.h"
#include "core/values/texts/formatduration.h"
#include "core/values/texts/tooltiptext.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ByteSizeTest, TextsByPowerOf1024)
{
    struct Case {
        uint64_t bytes;
        const char* expected;
    };
    // The value is divided by the largest power of 1024 that fits: 1536 / 1024 gives 1.50 K. Plain
    // bytes get no decimals. The largest 64-bit value is just under 16 * 2^60 and rounds to 16.00
    // E.
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.00 K"},
        {1536, "1.50 K"},
        {1024 * 1024 - 1, "1024.00 K"}, // the power is taken before rounding
        {1024 * 1024, "1.00 M"},
        {uint64_t(1) << 40, "1.00 T"},
        {std::numeric_limits<uint64_t>::max(), "16.00 E"},
    };
    for (const Case& c : cases)
        EXPECT_EQ((ByteSize{c.bytes, 2}.toString()), QString::fromLatin1(c.expected)) << c.bytes;
    const ByteSize oneDecimal{1536, 1};
    EXPECT_EQ(oneDecimal.toString(), QStringLiteral("1.5 K"));
}

TEST(FormatDurationTest, Texts)
{
    struct Case {
        int64_t ms;
        int digits;
        const char* expected;
    };
    // 3723450 ms is 1 h, 2 min, 3 s and 450 ms, so two digits give .45. Hours are not folded into
    // days. 2^53 ms is 2501999792 h and 3540 s, hence 59:00, with the remaining 992 ms cut.
    const Case cases[] = {
        {0, 0, "0:00:00"},
        {3723000, 0, "1:02:03"},
        {3723450, 2, "1:02:03.45"},
        {3723450, 0, "1:02:03"},
        {59999, 2, "0:00:59.99"}, // cut, not rounded up to a second that is not carried
        {59999, 0, "0:00:59"},
        {25 * 3600 * 1000, 0, "25:00:00"},
        {1005, 2, "0:00:01.00"},
        {int64_t(1) << 53, 0, "2501999792:59:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDuration(c.ms, c.digits, QString()), QString::fromLatin1(c.expected)) << c.ms;
    // A negative duration stands for no value and returns the third argument unchanged, whatever
    // the number of digits.
    EXPECT_EQ(formatDuration(-1, 0, QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(formatDuration(-1, 2, QStringLiteral("n/a")), QStringLiteral("n/a"));
}

TEST(ToolTipTextTest, ShortcutParagraph)
{
    const QString base = toolTipText(7);
    // With an empty base text the comparisons below would still hold, so the test stops here in
    // that case.
    ASSERT_FALSE(base.isEmpty());
    EXPECT_EQ(toolTipText(7, QKeySequence(QStringLiteral("F5"))), base + QStringLiteral("<p>key: F5</p>"));
    // The modifier is spelled differently per platform in native text, so the expected string is
    // built by Qt and not written out.
    EXPECT_EQ(toolTipText(7, QKeySequence(QStringLiteral("F5")), QKeySequence(QStringLiteral("Ctrl+R"))),
              base + QStringLiteral("<p>keys: F5, ") + QKeySequence(QStringLiteral("Ctrl+R")).toString(QKeySequence::NativeText)
                  + QStringLiteral("</p>"));
    // A secondary shortcut alone adds nothing.
    EXPECT_EQ(toolTipText(7, QKeySequence(), QKeySequence(QStringLiteral("F5"))), base);
    // Keys without a text still yield the shortcut paragraph, just with nothing before it.
    for (int unknown : {-1, 47, 86})
        EXPECT_EQ(toolTipText(unknown, QKeySequence(QStringLiteral("F5"))), QStringLiteral("<p>key: F5</p>")) << unknown;
}

TEST(ToolTipTextTest, TableTexts)
{
    // The keys run from 0 to 85 with a gap at 47; the unknown keys tested above are that gap and
    // the two neighbours of the range.
    for (int key = 0; key <= 85; ++key) {
        if (key == 47)
            continue;
        EXPECT_TRUE(toolTipText(key).startsWith(QStringLiteral("<p>"))) << key;
    }
    EXPECT_EQ(toolTipText(36),
              QStringLiteral("<p>This is the TCP port on which API commands will be sent to this Velmorant server.</p>"
                             "<p>The API control port is assigned by the administrator when the Velmorant server is "
                             "started.</p><p>By default, Velmorant servers use port 8886 for API commands.</p>"));
    EXPECT_EQ(toolTipText(60).count(QStringLiteral("<b>Ctrl + drop items</b>")), 1);
    const QString rate = toolTipText(37);
    EXPECT_EQ(rate.count(QStringLiteral("</tt>      &nbsp;")), 3);
    // Text 81 embeds the whole of text 37, so a change to the rate text has to reach both.
    EXPECT_EQ(toolTipText(81).count(rate), 1);
    EXPECT_TRUE(toolTipText(81).endsWith(QStringLiteral("managed automatically.<p>")));
}

} // namespace
