/*
 * Checks the start page through synthetic mouse and hover events, its signals and what it paints.
 * The fixture shows the page at a fixed size, so that the cards have real geometry to aim at. The
 * theme tests switch the variant on the application and compare the note's colour and the
 * background image with values worked out separately from the page's own drawing.
 */
#include "ui/mainwindow/welcomepage.h"

#include "mainwindowtestapp.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"
#include "widgets/src/contrast.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class WelcomePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The size is set before showing, so the layout is done for 900 by 600 and the click
        // positions taken from geometry() are meaningful.
        mPage.resize(900, 600);
        mPage.show();
    }

    QWidget* card(int index) { return mPage.mCards[index]; }

    WelcomePage mPage;
};

// A card acts like a button: a left press and release inside it emits its signal once, while a
// right click or a release outside it emits nothing.
TEST_F(WelcomePageTest, LeftPressAndReleaseOnACardEmitsItsSignalOnce)
{
    QSignalSpy send(&mPage, &WelcomePage::showSendReceivePanel);
    QSignalSpy transfers(&mPage, &WelcomePage::showTransfersPanel);
    QSignalSpy paste(&mPage, &WelcomePage::openPasteLinkDialog);
    const QPoint description = mPage.findChild<QLabel*>(QStringLiteral("descLabel1"))->geometry().center();

    QTest::mouseClick(card(1), Qt::LeftButton, {}, description);
    EXPECT_EQ(transfers.count(), 1);
    QTest::mouseClick(card(2), Qt::LeftButton, {}, card(2)->rect().center());
    EXPECT_EQ(paste.count(), 1);
    QTest::mouseClick(card(0), Qt::RightButton, {}, card(0)->rect().center());
    EXPECT_EQ(send.count(), 0);

    // The pressed card receives the release; released over the next card it lies outside.
    QTest::mousePress(card(0), Qt::LeftButton, {}, card(0)->rect().center());
    // Translates the centre of the second card into coordinates of the first, which gives a point
    // outside the first card's rectangle. The event still goes to the first card, as it would
    // while the mouse is held.
    QTest::mouseRelease(card(0), Qt::LeftButton, {}, card(0)->mapFrom(&mPage, card(1)->geometry().center()));
    EXPECT_EQ(send.count(), 0);
    QTest::mouseClick(mPage.mGoButtons[0], Qt::LeftButton);
    EXPECT_EQ(send.count(), 1);
}

TEST_F(WelcomePageTest, HoverMarksTheCardUntilLeaveOrHide)
{
    // Hover events are sent by hand, so the result does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(card(0), &enter);
    EXPECT_TRUE(card(0)->property("hovered").toBool());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card(0), &leave);
    EXPECT_FALSE(card(0)->property("hovered").toBool());
    QCoreApplication::sendEvent(card(1), &enter);
    // No Leave event is sent for this card, so hiding the page has to clear the mark by itself.
    mPage.hide();
    EXPECT_FALSE(card(1)->property("hovered").toBool());
}

TEST_F(WelcomePageTest, NoteLinkAndHideChoice)
{
    QSignalSpy locations(&mPage, &WelcomePage::showLocationsPanel);
    emit mPage.mNoteLabel->linkActivated(QStringLiteral("dummy"));
    EXPECT_EQ(locations.count(), 1);
    EXPECT_TRUE(mPage.mShowAtStartup);
    mPage.mHideWelcomePage->setChecked(true);
    EXPECT_FALSE(mPage.mShowAtStartup);
    mPage.mHideWelcomePage->setChecked(false);
    EXPECT_TRUE(mPage.mShowAtStartup);
}

TEST_F(WelcomePageTest, GreetsANewUserAndFollowsTheThemeInTheNote)
{
    EXPECT_EQ(mPage.mWelcomeLabel->text(), QStringLiteral("<h1>Welcome to Velmorant.</h1>"));
    EXPECT_TRUE(mPage.mNoteLabel->isVisible());
    auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance());
    app->applyTheme(AppTheme::Light);
    // Kept to show that the note is rewritten on a theme change; the last check would fail if the
    // first colour stayed in the text.
    const QString lightNote = mPage.mNoteLabel->text();
    app->applyTheme(AppTheme::Dark);
    // Each variant's accent, in the shade of it that reads on the page (the painted-contrast
    // tests measure it).
    const QColor page = QGuiApplication::palette().color(QPalette::Window);
    EXPECT_TRUE(mPage.mNoteLabel->text().contains(contrast::readableOn(AppTheme::color("accent_4"), page).name()));
    EXPECT_NE(lightNote, mPage.mNoteLabel->text());
}

// The page's gradient, drawn by the page itself: right and centred within 30 pixels of padding,
// shrunk to fit a page too small for it, and the image of the variant shown.
TEST_F(WelcomePageTest, GradientSitsRightAndCentredInEachVariant)
{
    auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance());
    for (const QSize pageSize : {QSize(900, 600), QSize(500, 300)}) {
        mPage.resize(pageSize);
        // Dark comes last, which also leaves the application in the dark variant after the test.
        for (const AppTheme::Variant variant : {AppTheme::Light, AppTheme::Dark}) {
            app->applyTheme(variant);
            const QPixmap gradient(variant == AppTheme::Light ? QStringLiteral(":/application-light/velmorant-gradient")
                                                              : QStringLiteral(":/application/velmorant-gradient"));
            ASSERT_FALSE(gradient.isNull());
            // A page of 900 by 600 leaves an area of 840 by 540, and one of 500 by 300 leaves 440
            // by 240.
            const QRect area = mPage.rect().adjusted(30, 30, -30, -30);
            // An image that already fits keeps its size and is never enlarged; otherwise it
            // shrinks in proportion until it fits.
            const QSize shown = gradient.size().boundedTo(area.size()) == gradient.size()
                ? gradient.size()
                : gradient.size().scaled(area.size(), Qt::KeepAspectRatio);
            // QRect::right() is the last column inside the rectangle, hence the + 1: for a page
            // 900 wide it is 869, and the image has to end at 870.
            const QRect target(area.right() + 1 - shown.width(), area.top() + (area.height() - shown.height()) / 2,
                               shown.width(), shown.height());

            QImage expected(mPage.size(), QImage::Format_ARGB32_Premultiplied);
            expected.fill(mPage.palette().color(QPalette::Window));
            QPainter painter(&expected);
            // Shrunk smoothly, as a sheet's image is.
            painter.drawPixmap(target.topLeft(), gradient.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            painter.end();
            QImage painted(mPage.size(), QImage::Format_ARGB32_Premultiplied);
            // Renders the page's own background without its children, because the cards and labels
            // would cover the gradient. The comparison is pixel by pixel, so both images need the
            // same size and format.
            mPage.render(&painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            EXPECT_EQ(painted, expected) << pageSize.width() << "x" << pageSize.height() << " variant " << variant;
        }
    }
}
