/*
 * Drives the dialog frame and its banner with synthetic Qt events and direct setter calls, then
 * reads back positions, signals, style sheets and layout items. The fixture shows a frameless
 * dialog whose layout comes from the frame, and its helpers turn global cursor points into events
 * for the banner, so that dragging can be checked without a real mouse. The other tests build a
 * banner or a frame alone and never show it. The frame takes its scroll settings before
 * finishScroll(), and the last test swaps the log settings to catch the warning for a call made
 * too early.
 */
#include "arch/Logger.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "widgets/src/apptheme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A frameless dialog framed the way every dialog of the client is.
class FramedDialog : public ::testing::Test {
protected:
    FramedDialog()
    {
        mFrame = new ScrollablePropertyWidget("Title", &mDialog);
        mFrame->mContentLayout->addWidget(new QLabel("content"));
        mFrame->finishScroll();
        mDialog.setLayout(mFrame->mMainLayout);
        mDialog.setWindowFlags(mDialog.windowFlags() | Qt::FramelessWindowHint);
        mDialog.move(300, 200);
        mDialog.show();
    }

    // Mouse events with explicit global positions, as the window system delivers them.
    void mouse(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        DialogBanner* banner = mFrame->mBanner;
        // The local point is worked out from where the banner is now, so one global point maps to
        // another local point once the dialog has moved. sendEvent() returns after the event has
        // been handled, which lets a test read the position right away.
        QMouseEvent event(type, banner->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(banner, &event);
    }

    // Sends a press and one move but no release, so a test can go on with the same drag or must
    // end it itself. The press names the left button whatever is passed; only the mask of held
    // buttons varies, and the right-button case rests on that mask.
    void drag(Qt::MouseButtons buttons, QPoint from, QPoint to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, buttons);
        mouse(QEvent::MouseMove, to, Qt::NoButton, buttons);
    }

    QDialog mDialog;
    ScrollablePropertyWidget* mFrame;
};

TEST_F(FramedDialog, DraggingTheBannerMovesTheDialogByTheCursorMovement)
{
    QSignalSpy dragged(mFrame, &ScrollablePropertyWidget::bannerDragged);
    const QPoint start = mDialog.pos();
    const QPoint grab = mFrame->mBanner->mapToGlobal(QPoint(20, 20));
    drag(Qt::LeftButton, grab, grab + QPoint(35, -12));
    // Moves are measured from the grab point: the dialog ends at (40, -2), not at the sum (75,
    // -14) of both moves. The signal carries the step since the last move instead, here (40, -2) -
    // (35, -12) = (5, 10).
    mouse(QEvent::MouseMove, grab + QPoint(40, -2), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(mDialog.pos(), start + QPoint(40, -2));
    ASSERT_EQ(dragged.size(), 2);
    EXPECT_EQ(dragged.at(0).at(0).toPoint(), QPoint(35, -12));
    EXPECT_EQ(dragged.at(1).at(0).toPoint(), QPoint(5, 10));

    mouse(QEvent::MouseButtonRelease, grab, Qt::LeftButton, Qt::NoButton);
    mouse(QEvent::MouseMove, grab + QPoint(100, 100), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(mDialog.pos(), start + QPoint(40, -2)) << "the release ends the drag";
}

TEST_F(FramedDialog, OnlyLeftOrMiddleButtonsDrag)
{
    const QPoint start = mDialog.pos();
    const QPoint grab = mFrame->mBanner->mapToGlobal(QPoint(20, 20));
    drag(Qt::RightButton, grab, grab + QPoint(30, 30));
    EXPECT_EQ(mDialog.pos(), start);
    mouse(QEvent::MouseButtonRelease, grab, Qt::RightButton, Qt::NoButton);

    drag(Qt::LeftButton | Qt::RightButton, grab, grab + QPoint(30, 30));
    EXPECT_EQ(mDialog.pos(), start + QPoint(30, 30));
    mouse(QEvent::MouseButtonRelease, grab, Qt::LeftButton, Qt::NoButton);

    // The dialog already stands (30, 30) from its start and this drag adds (-5, 0), which gives
    // (25, 30).
    drag(Qt::MiddleButton, grab, grab + QPoint(-5, 0));
    EXPECT_EQ(mDialog.pos(), start + QPoint(25, 30));
}

TEST_F(FramedDialog, FocusLossStopsTheDragAndTheHighlight)
{
    DialogBanner* banner = mFrame->mBanner;
    banner->updateStyle(true);
    const QPoint start = mDialog.pos();
    const QPoint grab = banner->mapToGlobal(QPoint(20, 20));
    mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(banner, &focusOut);
    // The left button is still reported as held, so only the loss of focus can be what keeps the
    // dialog in place.
    mouse(QEvent::MouseMove, grab + QPoint(50, 50), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(mDialog.pos(), start);
    EXPECT_EQ(banner->styleSheet(), "background-color: " + AppTheme::color("ui_7").name() + ";");
}

TEST_F(FramedDialog, BannerCloseButtonReachesTheFrame)
{
    QSignalSpy closed(mFrame, &ScrollablePropertyWidget::close);
    mFrame->mBanner->findChild<QToolButton*>()->click();
    EXPECT_EQ(closed.size(), 1);
}

TEST_F(FramedDialog, TitleAndBannerSetters)
{
    mFrame->setTitle("Other Title");
    EXPECT_EQ(mFrame->mBanner->title(), "Other Title");
    mFrame->setBannerVisible(false);
    EXPECT_FALSE(mFrame->mBanner->isVisible());
    // isVisible() is true only while the window around the banner is shown too, which the
    // fixture's constructor sees to.
    mFrame->setBannerVisible(true);
    EXPECT_TRUE(mFrame->mBanner->isVisible());
}

TEST(DialogBannerTest, KindAndHoverColours)
{
    DialogBanner banner(nullptr, "Delete");
    const auto sheet = [](const QColor& color) { return "background-color: " + color.name() + ";"; };
    EXPECT_EQ(banner.styleSheet(), sheet(AppTheme::color("ui_7")));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&banner, &enter);
    EXPECT_EQ(banner.styleSheet(), sheet(AppTheme::color("ui_5")));

    banner.mKind = DialogBanner::Kind::Alert;
    // Assigning the kind runs no code by itself; this call brings the style sheet in line with it.
    banner.updateStyle(false);
    EXPECT_EQ(banner.styleSheet(), sheet(AppTheme::color("alert")));
    QApplication::sendEvent(&banner, &enter);
    EXPECT_EQ(banner.styleSheet(), sheet(AppTheme::color("alert").lighter(150)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&banner, &leave);
    EXPECT_EQ(banner.styleSheet(), sheet(AppTheme::color("alert")));

    banner.mKind = DialogBanner::Kind::Fatal;
    banner.mHoverHighlight = false;
    banner.updateStyle(false);
    QApplication::sendEvent(&banner, &enter);
    EXPECT_EQ(banner.styleSheet(), sheet(AppTheme::color("fatal"))) << "hover highlight is off";
}

TEST(DialogBannerTest, LettermarkBeforeTheTitleAndCloseAtTheEnd)
{
    DialogBanner banner(nullptr, "Transfers", DialogBanner::Lettermark | DialogBanner::CloseButton);
    EXPECT_EQ(banner.height(), 56);
    QLayout* layout = banner.layout();
    auto* mark = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->size(), QSize(159, 30));
    EXPECT_EQ(mark->minimumSize(), mark->maximumSize());
    auto* title = qobject_cast<QLabel*>(layout->itemAt(2)->widget());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Transfers");
    EXPECT_TRUE(title->property("bannerStyle").toBool());
    EXPECT_NE(qobject_cast<QToolButton*>(layout->itemAt(layout->count() - 1)->widget()), nullptr);

    // Without flags there is no lettermark ahead of the title, which therefore comes first in the
    // layout.
    DialogBanner plain(nullptr, "Plain", 0);
    EXPECT_EQ(plain.findChild<QToolButton*>(), nullptr);
    EXPECT_EQ(plain.layout()->itemAt(0)->widget()->property("bannerStyle").toBool(), true);
}

TEST(ScrollablePropertyWidgetTest, SettingsGivenEarlyApplyAtFinish)
{
    ScrollablePropertyWidget frame("Export");
    frame.setScrollBarPolicies(Qt::ScrollBarAsNeeded, Qt::ScrollBarAlwaysOff);
    frame.setScrollAreaMinimumSize(QSize(300, 200));
    frame.finishScroll();
    auto* area = frame.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area->minimumSize(), QSize(300, 200));
    EXPECT_EQ(area->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_FALSE(area->widgetResizable());
    EXPECT_EQ(frame.mMainLayout->itemAt(1)->widget(), area);

    ScrollablePropertyWidget zero("Zero");
    // A zero width is enough for this, even with a height of 200: the area then keeps resizing its
    // widget.
    zero.setScrollAreaMinimumSize(QSize(0, 200));
    zero.finishScroll();
    EXPECT_TRUE(zero.findChild<QScrollArea*>()->widgetResizable()) << "a size of 0 is ignored";
}

std::vector<std::string> sLoggedLines;

void collectLine(void*, int, const char* line)
{
    sLoggedLines.emplace_back(line);
}

TEST(ScrollablePropertyWidgetTest, EnsureVisibleBeforeFinishOnlyWarns)
{
    ScrollablePropertyWidget frame("Early");
    QLabel label;
    const LogSettings saved = logSettings();
    LogSettings settings = saved;
    settings.callback = collectLine;
    settings.stream = nullptr;
    settings.mask |= LogLevel::Warning;
    installLogSettings(settings);
    sLoggedLines.clear();
    frame.ensureScrollWidgetVisible(&label);
    // The saved settings come back before the first assertion: a failing ASSERT leaves the test at
    // once and would otherwise leave collectLine() installed for later tests.
    installLogSettings(saved);
    ASSERT_EQ(sLoggedLines.size(), 1u);
    // The text is matched letter for letter as it is logged, with its own spelling of the class
    // name; find() allows for other text around it.
    EXPECT_NE(sLoggedLines[0].find("ScalablePropertyWidget::ensureScrollWidgetVisible() called before finishScroll(). "
                                   "Method will have no effect."),
              std::string::npos);
}

} // namespace
