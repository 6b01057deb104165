/*
 * Checks which message a status line shows, for how long, and in what colours. Messages come in
 * through the show methods and are ranked by level: a lower one is dropped while a higher one
 * stands, until clearMessage() or the end of the display time brings the level back to Nothing.
 * The tests build their own StatusWidget, so no message carries over from one to the next. The
 * theme variant is shared state; the test that switches it also puts it back.
 */
#include "ui/common/statuswidget.h"

#include "widgets/src/apptheme.h"
#include "widgets/src/elidedlabel.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QLayout>
#include <QSignalSpy>
#include <QTest>

namespace {

// Gives the message a display time of its own, which takes the place of the default for its level.
StatusMessage withTime(const QString& text, int ms)
{
    StatusMessage message(text);
    message.displayTimeMs = ms;
    return message;
}

TEST(StatusWidget, MoreImportantMessagesAreNotReplaced)
{
    StatusWidget line;
    line.showStatusWarning(StatusMessage("careful"));
    line.showMessage("plain");
    line.showStatusMessage(StatusMessage("info"));
    EXPECT_EQ(line.messageText(), "careful");
    EXPECT_EQ(line.level(), StatusWidget::Warning);

    // Equal rank is enough to replace the text, so the newer warning wins over the older one.
    line.showStatusWarning(StatusMessage("second"));
    EXPECT_EQ(line.messageText(), "second");
    line.showStatusError(StatusMessage("broken"));
    line.showStatusWarning(StatusMessage("late warning"));
    EXPECT_EQ(line.messageText(), "broken");
    EXPECT_EQ(line.displayTime(), 0); // an error stays until cleared
    line.showStatusError(StatusMessage("worse"));
    EXPECT_EQ(line.messageText(), "worse");
    line.clearMessage();
    EXPECT_EQ(line.level(), StatusWidget::Nothing);
    EXPECT_TRUE(line.messageText().isEmpty());
}

TEST(StatusWidget, DisplayTimes)
{
    struct Case {
        void (StatusWidget::*show)(const StatusMessage&);
        StatusMessage message;
        int expected;
    };
    // A link adds 5000 ms to the default: 10000 becomes 15000 for information, and 15000 becomes
    // 20000 for a warning. A time set on the message wins over the default, even for an error,
    // which otherwise gets 0.
    const Case cases[] = {
        {&StatusWidget::showStatusMessage, StatusMessage("m"), 10000},
        {&StatusWidget::showStatusMessage, StatusMessage("m", "open", "editLocation:{x}"), 15000},
        {&StatusWidget::showStatusMessage, withTime("m", 3000), 3000},
        {&StatusWidget::showStatusWarning, StatusMessage("w"), 15000},
        {&StatusWidget::showStatusWarning, StatusMessage("w", "open", "editLocation:{x}"), 20000},
        {&StatusWidget::showStatusError, StatusMessage("e"), 0},
        {&StatusWidget::showStatusError, withTime("e", 500), 500},
    };
    for (const auto& c : cases) {
        // A new widget per case keeps the level left by one message from deciding whether the next
        // one is shown.
        StatusWidget line;
        (line.*c.show)(c.message);
        EXPECT_EQ(line.displayTime(), c.expected) << c.message.text.toStdString();
    }
}

TEST(StatusWidget, MessageExpires)
{
    StatusWidget line;
    line.showStatusMessage(withTime("short", 50));
    ASSERT_TRUE(waitFor([&] { return (line.level()) == (int(StatusWidget::Nothing)); }, 10000));
}

// How often the widget stands in the status bar's layouts.
int placesInBar(const QStatusBar& bar, const QWidget* widget)
{
    int places = 0;
    // findChildren() searches recursively, so nested layouts are counted too. Spacers and
    // sub-layouts return null from widget() and add nothing as long as the widget sought is not
    // null.
    for (const QLayout* layout : bar.findChildren<QLayout*>()) {
        for (int i = 0; i < layout->count(); ++i)
            places += layout->itemAt(i)->widget() == widget ? 1 : 0;
    }
    return places;
}

TEST(StatusWidget, ManyMessagesPlaceTheLabelOnceAndOneClearRemovesIt)
{
    StatusWidget line;
    const auto* label = line.findChild<zx::ElidedLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(placesInBar(line, label), 0);
    // The messages share one level, so they replace one another 200 times; a label inserted anew
    // for each would be counted more than once below.
    for (int i = 0; i < 200; ++i)
        line.showStatusMessage(StatusMessage(QString("message %1").arg(i)));
    line.showStatusWarning(StatusMessage("warning"));
    line.showStatusError(StatusMessage("error"));
    EXPECT_EQ(placesInBar(line, label), 1);
    EXPECT_EQ(line.messageText(), "error");

    line.clearMessage();
    EXPECT_EQ(placesInBar(line, label), 0);
    EXPECT_TRUE(line.messageText().isEmpty());
    line.showMessage("again");
    EXPECT_EQ(placesInBar(line, label), 1);
    EXPECT_EQ(line.messageText(), "again");
}

TEST(StatusWidget, ToolTipNamesThePreviousError)
{
    StatusWidget line;
    line.showStatusWarning(StatusMessage("A"));
    line.showStatusWarning(StatusMessage("B"));
    // The tooltip remembers the message before the current one, and a warning counts as an error
    // here. Once B is cleared it becomes the remembered one itself.
    EXPECT_EQ(line.toolTip(), "B\nLast error: A");
    line.clearMessage();
    EXPECT_EQ(line.toolTip(), "Last error: B");
}

TEST(StatusWidget, TextColourFollowsLuminance)
{
    const std::pair<const char*, const char*> cases[] = {
        {"#ffffff", "black"}, {"#2C3342", "white"}, {"#E65245", "black"}, {"#C2570F", "black"}, {"#E22B24", "white"},
    };
    for (const auto& [colour, text] : cases)
        EXPECT_EQ(StatusWidget::textColourFor(QColor(colour)), text) << colour;
}

TEST(StatusWidget, BackgroundFollowsLevelAndTheme)
{
    StatusWidget line;
    line.showStatusError(StatusMessage("e"));
    // The colour is polled for up to 1000 ms instead of being read straight after the call.
    ASSERT_TRUE(waitFor([&] { return (line.backgroundColour()) == (StatusWidget::readableBackground(AppTheme::color("accent_4"))); }, 1000));
    const AppTheme::Variant before = AppTheme::currentVariant;
    // The variant is global to the process. The check that follows is a non-fatal EXPECT, so the
    // old value is restored even when it fails.
    AppTheme::currentVariant = before == AppTheme::Dark ? AppTheme::Light : AppTheme::Dark;
    line.applyThemeColours();
    EXPECT_EQ(line.backgroundColour(), StatusWidget::readableBackground(AppTheme::color("accent_4")));
    AppTheme::currentVariant = before;
}

TEST(StatusWidget, LinksAreEscapedAndReported)
{
    StatusWidget line;
    QSignalSpy clicked(&line, &StatusWidget::linkActivated);
    line.showStatusMessage(StatusMessage("started", "<Watch>", "monitorTransfer:42"));
    // The link text is HTML-escaped, so its angle brackets show as characters and are not parsed
    // as a tag.
    EXPECT_EQ(line.linkLabelText(), "<a href=\"monitorTransfer:42\">&lt;Watch&gt;</a>");
    line.showStatusWarning(StatusMessage("w", "fix", "editLocation:{1}"));
    // A warning's link reads in the message's own colour on the amber.
    const QString textColour = StatusWidget::textColourFor(AppTheme::color("accent_3"));
    EXPECT_TRUE(line.linkLabelText().startsWith(QStringLiteral("<a style=\"color:%1;").arg(textColour)));
}

} // namespace
