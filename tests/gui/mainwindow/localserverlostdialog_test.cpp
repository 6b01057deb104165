/*
 * Opens the dialog for a lost local server, answers it from a timer and checks what it showed and
 * that the open window was closed. The dialog call blocks, so the answer has to be scheduled first
 * and runs inside the dialog's event loop.
 */
#include "ui/mainwindow/localserverlostdialog.h"

#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

// What the dialog looked like while it was open.
struct SeenDialog {
    bool found = false;
    QSize size;
    QStringList visibleButtons;
    bool fatal = false;
};

// Waits (up to 30 s) for the modal dialog, records it and presses its one button.
void answerModalDialog(SeenDialog* seen, int triesLeft = 300)
{
    auto* dialog = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
        // 300 tries 100 ms apart make the 30 s. When they run out, found stays false. The record
        // must outlive the pending timers.
        if (triesLeft > 0)
            QTimer::singleShot(100, [seen, triesLeft] { answerModalDialog(seen, triesLeft - 1); });
        return;
    }
    seen->found = true;
    seen->size = dialog->size();
    seen->fatal = dialog->mFrame->mBanner->mKind == DialogBanner::Kind::Fatal;
    QPushButton* pressed = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->isVisibleTo(dialog) && !button->text().isEmpty()) {
            seen->visibleButtons << button->text();
            pressed = button;
        }
    }
    // With no labelled button the dialog is still closed, so the test fails on its checks instead
    // of hanging.
    if (pressed)
        pressed->click();
    else
        dialog->reject();
}

TEST(LocalServerLostDialog, OneSorryButtonThenEveryWindowCloses)
{
    int argc = 1;
    char name[] = "gui_mainwindow_tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    // Created only if the test program has no application yet. QApplication keeps references to
    // argc and argv, so both are declared before it.
    if (!QApplication::instance())
        app = std::make_unique<QApplication>(argc, argv);

    QWidget window;
    window.show();
    SeenDialog seen;
    QTimer::singleShot(0, [&seen] { answerModalDialog(&seen); });
    showLocalServerLostDialog();

    ASSERT_TRUE(seen.found);
    // Asked for 300 x 150; its layout may need more for the text.
    EXPECT_GE(seen.size.width(), 300);
    EXPECT_GE(seen.size.height(), 150);
    EXPECT_EQ(seen.visibleButtons, QStringList{"Sorry"});
    EXPECT_TRUE(seen.fatal);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
