/*
 * Checks how large restoreDialogGeometry makes a dialog and where it puts it, and how
 * fitRectInScreen pushes a widget back into an area. The area is passed in as a plain rectangle,
 * so no real monitor takes part and the expected numbers can be worked out by hand. A default and
 * a remembered size go in, and the result is held to margins of 40 pixels at the sides and 20
 * above and below.
 */
#include "ui/common/dialogs/dialoggeometry.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QRect kSmallScreen(0, 0, 800, 600);
const QRect kLargeScreen(1920, 0, 2560, 1440); // a second monitor right of the first

bool insideMargins(const QRect& rect, const QRect& screen)
{
    // QRect::right() is left plus width minus 1, so on the small screen the last column allowed is
    // 799 - 40 = 759.
    return rect.left() >= screen.left() + 40 && rect.right() <= screen.right() - 40
        && rect.top() >= screen.top() + 20 && rect.bottom() <= screen.bottom() - 20;
}

TEST(DialogGeometry, TooLargeForASmallScreenIsShrunkToTheMargins)
{
    QDialog dialog;
    restoreDialogGeometry(&dialog, nullptr, QSize(1000, 700), QSize(), kSmallScreen);
    EXPECT_EQ(dialog.geometry(), QRect(40, 20, 720, 560));
}

TEST(DialogGeometry, RememberedSizeOnlyWhenTheScreenHasRoom)
{
    QDialog dialog;
    restoreDialogGeometry(&dialog, nullptr, QSize(600, 520), QSize(650, 700), kLargeScreen);
    EXPECT_EQ(dialog.size(), QSize(650, 700));
    EXPECT_EQ(dialog.geometry().center(), kLargeScreen.center());

    // 650 x 700 leaves less than 40 pixels of height on the small screen.
    restoreDialogGeometry(&dialog, nullptr, QSize(600, 520), QSize(650, 700), kSmallScreen);
    EXPECT_EQ(dialog.size(), QSize(600, 520));
    EXPECT_TRUE(insideMargins(dialog.geometry(), kSmallScreen));

    // 719 x 559 leaves 81 and 41 pixels spare, just over the 80 and 40 needed. 720 x 500 has
    // height enough but only 80 spare in width, so the default size is used.
    restoreDialogGeometry(&dialog, nullptr, QSize(300, 200), QSize(719, 559), kSmallScreen);
    EXPECT_EQ(dialog.size(), QSize(719, 559));
    restoreDialogGeometry(&dialog, nullptr, QSize(300, 200), QSize(720, 500), kSmallScreen);
    EXPECT_EQ(dialog.size(), QSize(300, 200)) << "exactly 80 pixels spare is not enough";
}

TEST(DialogGeometry, CentredOnTheParentAndPulledBackInside)
{
    QWidget parent;
    parent.setGeometry(2000, 100, 400, 300);
    QDialog dialog(&parent);
    restoreDialogGeometry(&dialog, &parent, QSize(200, 100), QSize(), kLargeScreen);
    EXPECT_EQ(dialog.geometry().center(), parent.geometry().center());

    // Centred on a parent at the screen's right edge it would overlap the margin.
    parent.setGeometry(kLargeScreen.right() - 250, 600, 300, 300);
    // The parent spans x 4229 to 4528, so a centred dialog would end at 4578. It moves left to end
    // at 4439, while its size and vertical centre stay.
    restoreDialogGeometry(&dialog, &parent, QSize(400, 100), QSize(), kLargeScreen);
    EXPECT_EQ(dialog.geometry().right(), kLargeScreen.right() - 40);
    EXPECT_EQ(dialog.size(), QSize(400, 100));
    EXPECT_EQ(dialog.geometry().center().y(), parent.geometry().center().y());
}

TEST(DialogGeometry, WithoutSizesTheLaidOutContentIsKept)
{
    QWidget parent;
    parent.setGeometry(100, 100, 600, 500);
    QDialog dialog(&parent);
    auto* layout = new QVBoxLayout(&dialog);
    auto* content = new QLabel("content");
    content->setMinimumSize(320, 180);
    layout->addWidget(content);
    // Invalid sizes leave the layout to decide; the label's minimum of 320 x 180 is the lower
    // bound.
    restoreDialogGeometry(&dialog, &parent, QSize(-1, -1), QSize(-1, -1), kSmallScreen);
    EXPECT_GE(dialog.width(), 320);
    EXPECT_GE(dialog.height(), 180);
    EXPECT_EQ(dialog.geometry().center(), parent.geometry().center());
}

TEST(DialogGeometry, EmptyAreaChangesNothing)
{
    QDialog dialog;
    dialog.setGeometry(5, 6, 300, 200);
    restoreDialogGeometry(&dialog, nullptr, QSize(600, 400), QSize(), QRect());
    EXPECT_EQ(dialog.geometry(), QRect(5, 6, 300, 200));
}

TEST(DialogGeometry, FitRectInScreen)
{
    QWidget widget;
    widget.setGeometry(-50, 590, 100, 50);
    // x rises from -50 to the margin of 10, and y falls to 600 - 5 - 50 = 545.
    fitRectInScreen(&widget, kSmallScreen, 10, 5);
    EXPECT_EQ(widget.geometry(), QRect(10, 545, 100, 50));
}

} // namespace
