/*
 * Checks which transfers count as active for a given server, and the question asked before exiting
 * while some are active. Transfer records are built by hand, so no real transfer is needed. The
 * two parts are tested separately: the window gets its count as a plain number, and a scripted
 * callback answers its question. That test runs once for each answer.
 */
#include "core/monitor/activetransfers.h"

#include "mainwindowtestapp.h"
#include "support/scriptedquestions.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/mainwindow/mainwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

namespace {

// The raw number is cast to the status type, which lets the cases be written as a table of
// numbers.
std::shared_ptr<monitor::Transfer> transfer(uint32_t status, const char* sender, const char* receiver)
{
    auto record = std::make_shared<monitor::Transfer>();
    record->status = monitor::Status(status);
    record->reportingServer.serverId = sender;
    record->destination.lastDestinationServerId = receiver;
    return record;
}

} // namespace

TEST(ActiveTransfers, CountsUnfinishedTransfersOfTheEmbeddedServerOnce)
{
    // A transfer counts when its status is neither 0 nor 1 and at least one of its sides is the
    // given server.
    const struct {
        uint32_t status;
        const char* sender;
        const char* receiver;
        int counted;
    } cases[] = {
        {2, "local", "remote-a", 1},    // sending
        {4, "remote-a", "local", 1},    // waiting, received here
        {12, "local", "remote-a", 1},   // canceled still counts
        {13, "remote-a", "local", 1},   // unknown still counts
        {11, "local", "local", 1},      // both sides here: once
        {0, "local", "remote-a", 0},    // complete
        {1, "remote-a", "local", 0},    // error
        {2, "remote-a", "remote-b", 0}, // between two remote Locations
    };
    std::vector<std::shared_ptr<monitor::Transfer>> all;
    int expected = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(countActiveLocalTransfers({transfer(c.status, c.sender, c.receiver)}, "local"), c.counted)
            << c.status << " " << c.sender << " " << c.receiver;
        all.push_back(transfer(c.status, c.sender, c.receiver));
        expected += c.counted;
    }
    // The eight records together give 5. The one with "local" on both sides adds 1; counting by
    // side would give 6.
    EXPECT_EQ(countActiveLocalTransfers(all, "local"), expected);
    // Both ids are equal to the empty uid and status 2 is an active one, yet the result must be 0.
    EXPECT_EQ(countActiveLocalTransfers({transfer(2, "", "")}, ""), 0) << "an unknown uid matches nothing";
}

class ExitQuestionTest : public ::testing::TestWithParam<bool> {};

TEST_P(ExitQuestionTest, AsksOnlyWithActiveTransfersAndFollowsTheAnswer)
{
    // Done before the window is built, so that settings left by an earlier test do not reach it.
    clearTestSettings();
    MainWindow window;
    window.show();
    // No scripted answer is installed yet: with no transfers the call must return true without
    // asking.
    EXPECT_TRUE(window.askToExit(0));

    const bool exit = GetParam();
    QString title;
    QString text;
    ScriptedQuestions questions;
    // Title and text are copied while the dialog exists and compared after askToExit has returned.
    questions.setAsk([&](MessageDialog& dialog) {
        title = dialog.mFrame->mBanner->title();
        text = dialog.findChild<QLabel*>(QStringLiteral("message"))->text();
        QPushButton* button = dialog.findChild<QDialogButtonBox*>()->button(exit ? QDialogButtonBox::Yes : QDialogButtonBox::No);
        EXPECT_EQ(button->text(), exit ? QStringLiteral("Exit") : QStringLiteral("Cancel"));
        // The button is only inspected, not clicked. This return value is what the window takes as
        // the answer.
        return exit ? QDialog::Accepted : QDialog::Rejected;
    });
    EXPECT_EQ(window.askToExit(2), exit);
    EXPECT_EQ(title, QStringLiteral("Exit Velmorant"));
    EXPECT_EQ(text, MessageDialog::confirmationText(2, QStringLiteral("active transfer"), QStringLiteral("discarded"),
                                                    QString()));
    EXPECT_TRUE(text.contains(QStringLiteral("2 active transfers will be discarded"))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(ExitOrCancel, ExitQuestionTest, ::testing::Values(true, false));
