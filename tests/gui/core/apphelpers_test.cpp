/*
 * Pins down the text and settings helpers with fixed inputs and exact results. The settings tests
 * write real INI files in a temporary folder made anew for each test, so nothing carries over
 * between them or touches the user's settings.
 */
#include "core/common/apphelpers.h"
#include "core/values/statusmessage.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

TEST(AppHelpers, TimeTexts)
{
    const QDateTime at(QDate(2026, 3, 4), QTime(15, 7, 9));
    // The clock choice outlives the call, so each format check depends on the latest setting; the
    // date and time check below still runs with the 12-hour clock.
    setUse24HourClock(true);
    EXPECT_EQ(formatTime(at), "15:07:09");
    setUse24HourClock(false);
    EXPECT_EQ(formatTime(at), "3:07:09 PM");
    EXPECT_TRUE(formatDateTime(QDateTime()).isEmpty());
    EXPECT_TRUE(formatDateTime(at).endsWith(" 3:07:09 PM"));
}

TEST(AppHelpers, HomeDirectoryIsTheProfile)
{
    EXPECT_EQ(homeDirectory(), QString::fromLocal8Bit(qgetenv("HOME")));
}

class SettingsFiles : public ::testing::Test {
protected:
    QTemporaryDir mDir;
};

TEST_F(SettingsFiles, CopyKeepsExistingWhenAsked)
{
    QSettings source(mDir.filePath("a.ini"), QSettings::IniFormat);
    QSettings target(mDir.filePath("b.ini"), QSettings::IniFormat);
    source.setValue("g/one", 1);
    source.setValue("two", 2);
    target.setValue("two", 20);
    // With true, "two" keeps the target's 20 while the absent "g/one" is added. With false,
    // further down, the source's 2 replaces it.
    copySettings(source, target, true);
    EXPECT_EQ(target.value("g/one").toInt(), 1);
    EXPECT_EQ(target.value("two").toInt(), 20);
    copySettings(source, target, false);
    EXPECT_EQ(target.value("two").toInt(), 2);
}

TEST_F(SettingsFiles, ArrayFromFirstIndex)
{
    QSettings settings(mDir.filePath("c.ini"), QSettings::IniFormat);
    const QList<QVariantMap> entries = {{{"n", "a"}}, {{"n", "b"}}, {{"n", "c"}}};
    // Starting at 1 with -1 for no limit leaves b and c, which are stored from index 0 again.
    writeSettingsArray(entries, settings, "list", 1, -1);
    EXPECT_EQ(settings.beginReadArray("list"), 2);
    settings.setArrayIndex(0);
    EXPECT_EQ(settings.value("n").toString(), "b");
    settings.setArrayIndex(1);
    EXPECT_EQ(settings.value("n").toString(), "c");
    // Must close the array before the next write, or the following keys would land beneath "list".
    settings.endArray();

    writeSettingsArray(entries, settings, "two", 0, 2);
    EXPECT_EQ(settings.beginReadArray("two"), 2);
    settings.endArray();

    writeSettingsGroup({{"k", 5}}, settings, "grp");
    EXPECT_EQ(settings.value("grp/k").toInt(), 5);
}

TEST(StatusMessageTest, TextIsSimplifiedAndLinkEscaped)
{
    StatusMessage plain("  a \n  b ");
    EXPECT_EQ(plain.text, "a b");
    EXPECT_FALSE(plain.hasLink);
    EXPECT_TRUE(plain.linkHtml("red").isEmpty());

    // The message is trimmed, but the link text keeps its leading blank and has its angle brackets
    // escaped. An empty colour leaves the style out.
    StatusMessage linked(" x ", " Click <b>", "monitorTransfer:T1");
    EXPECT_EQ(linked.text, "x");
    EXPECT_EQ(linked.linkHtml(""), "<a href=\"monitorTransfer:T1\"> Click &lt;b&gt;</a>");
    EXPECT_EQ(linked.linkHtml("#ffeedd"),
              "<a style=\"color:#ffeedd;font-weight:bold\" href=\"monitorTransfer:T1\"> Click &lt;b&gt;</a>");
}

} // namespace
