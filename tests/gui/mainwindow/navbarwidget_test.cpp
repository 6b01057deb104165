#include "ui/mainwindow/navbarwidget.h"

#include "mainwindowtestapp.h"
#include "ui/transfers/recvtransferdetailswidget.h"
#include "ui/transfers/transferdetailswidget.h"
#include "ui/transfers/transferssummarywidget.h"
#include "ui/transfers/transferswidget.h"
#include "ui/watchfolders/watchfolderswidget.h"
#include "ui/common/icontoolbutton.h"
#include "ui/common/pagehost.h"
#include "ui/locations/locationeditorwidget.h"
#include "ui/mainwindow/welcomepage.h"
#include "widgets/src/application.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTest>
#include <QToolButton>

namespace {

std::vector<bool> checkedButtons(const NavBarWidget& bar)
{
    return {bar.mSendReceiveButton->isChecked(), bar.mTransfersButton->isChecked(),
            bar.mLocationsButton->isChecked()};
}

zx::Application* themedApp()
{
    return qobject_cast<zx::Application*>(QCoreApplication::instance());
}

} // namespace

TEST(NavBarWidget, FirstStartShowsTheWelcomePageWithoutSummaryOrCheckedButton)
{
    clearTestSettings();
    NavBarWidget bar;
    bar.show();
    EXPECT_EQ(bar.currentPage(), NavBarWidget::WelcomePageIndex);
    EXPECT_FALSE(bar.mSummaryWidget->isVisible());
    EXPECT_EQ(checkedButtons(bar), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(bar.welcomePage()->mHideWelcomePage->isChecked());
    EXPECT_FALSE(bar.mLocationsButton->isVisible());
    EXPECT_EQ(bar.mVersionLabel->text(), QStringLiteral("3.0.0  Build #2651"));
}

TEST(NavBarWidget, HiddenWelcomePageStartsOnSendAndReceive)
{
    clearTestSettings();
    {
        NavBarWidget bar;
        bar.welcomePage()->mHideWelcomePage->setChecked(true);
        EXPECT_FALSE(bar.welcomePage()->mShowAtStartup);
        bar.writeSettings();
    }
    NavBarWidget bar;
    bar.show();
    EXPECT_EQ(bar.currentPage(), NavBarWidget::SendReceivePage);
    EXPECT_TRUE(bar.mSummaryWidget->isVisible());
    EXPECT_EQ(checkedButtons(bar), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(bar.welcomePage()->mHideWelcomePage->isChecked());
}

TEST(NavBarWidget, PageSwitchesSetStackSummaryAndButtons)
{
    clearTestSettings();
    NavBarWidget bar;
    bar.show();
    struct Case {
        void (NavBarWidget::*show)();
        int page;
        bool summary;
        std::vector<bool> checked;
    };
    const Case cases[] = {
        {&NavBarWidget::showTransfersPanel, 0, true, {false, true, false}},
        {&NavBarWidget::showSendReceivePanel, 1, true, {true, false, false}},
        {&NavBarWidget::showLocationsPanel, 2, true, {false, false, true}},
        {&NavBarWidget::showSharedLinksPanel, 3, true, {false, false, false}},
        {&NavBarWidget::showWelcomePanel, 4, false, {false, false, false}},
        {&NavBarWidget::showLogPanel, 5, true, {false, false, false}},
        {&NavBarWidget::showWatchFoldersPanel, 6, true, {false, false, false}},
    };
    for (const Case& c : cases) {
        (bar.*c.show)();
        EXPECT_EQ(bar.currentPage(), c.page);
        EXPECT_EQ(bar.mSummaryWidget->isVisible(), c.summary) << c.page;
        EXPECT_EQ(checkedButtons(bar), c.checked) << c.page;
    }
    // Each page installs itself; the stack still holds them in their fixed places.
    const QStringList names = {"transfersWidget", "sendReceiveWidget", "locationEditorWidget", "sharedLinksWidget",
                               "welcomePage",     "logWidget",         "watchFoldersWidget"};
    ASSERT_EQ(bar.panelStack()->count(), names.size());
    for (int index = 0; index < names.size(); ++index) {
        EXPECT_EQ(bar.panelStack()->widget(index)->objectName(), names[index]);
        EXPECT_EQ(bar.page(index), bar.panelStack()->widget(index));
    }
}

// Before the window shows, the bar makes only the page it opens on and the log; the other pages
// follow once it is painted, when it is not shown at all, or at once when asked for.
TEST(NavBarWidget, PagesTheWindowDoesNotOpenOnFollowItsFirstPaint)
{
    clearTestSettings();
    {
        NavBarWidget bar;
        EXPECT_FALSE(bar.pagesComplete());
        EXPECT_EQ(bar.panelStack()->count(), 2);
        EXPECT_EQ(bar.currentPage(), NavBarWidget::WelcomePageIndex);
        QSignalSpy completed(&bar, &NavBarWidget::pagesCompleted);
        bar.show();
        ASSERT_TRUE(completed.wait(10000));
        EXPECT_EQ(bar.panelStack()->count(), 7);
        EXPECT_EQ(bar.currentPage(), NavBarWidget::WelcomePageIndex);
    }
    {
        NavBarWidget hidden;
        QSignalSpy completed(&hidden, &NavBarWidget::pagesCompleted);
        EXPECT_TRUE(completed.wait(10000));
    }
    {
        NavBarWidget asked;
        QSignalSpy completed(&asked, &NavBarWidget::pagesCompleted);
        ASSERT_NE(asked.watchFoldersWidget(), nullptr);
        EXPECT_EQ(completed.count(), 1);
        EXPECT_EQ(asked.watchFoldersWidget()->host(), static_cast<PageHost*>(&asked));
    }
    // Opening on the send-and-receive page, that page is made at once too.
    QSettings().setValue(QStringLiteral("WelcomePage/showAtStartup"), false);
    NavBarWidget direct;
    EXPECT_FALSE(direct.pagesComplete());
    EXPECT_EQ(direct.panelStack()->count(), 3);
    EXPECT_EQ(direct.currentPage(), NavBarWidget::SendReceivePage);
    EXPECT_TRUE(direct.mSendReceiveButton->isChecked());
    EXPECT_TRUE(direct.mSummaryWidget->isVisibleTo(&direct));
    QSignalSpy completed(&direct, &NavBarWidget::pagesCompleted);
    ASSERT_TRUE(completed.wait(10000));
    EXPECT_EQ(direct.currentPage(), NavBarWidget::SendReceivePage);
    for (int index = 0; index < direct.panelStack()->count(); ++index)
        EXPECT_EQ(direct.page(index), direct.panelStack()->widget(index)) << index;
}

// Made one step per event-loop turn, so the window keeps answering while they are made.
TEST(NavBarWidget, PagesAfterTheFirstComeOnePerTurn)
{
    clearTestSettings();
    NavBarWidget bar;
    QSignalSpy completed(&bar, &NavBarWidget::pagesCompleted);
    QCoreApplication::processEvents();
    EXPECT_LT(bar.panelStack()->count(), 7);
    int turns = 1;
    for (int made = bar.panelStack()->count(); !bar.pagesComplete() && turns < 100; ++turns) {
        QCoreApplication::processEvents();
        EXPECT_LE(bar.panelStack()->count(), made + 1) << "turn " << turns;
        made = bar.panelStack()->count();
    }
    ASSERT_TRUE(bar.pagesComplete());
    EXPECT_GE(turns, 5);
    EXPECT_EQ(bar.panelStack()->count(), 7);
    EXPECT_EQ(bar.mTabWidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 7);
    QCoreApplication::processEvents();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(bar.watchFoldersWidget()->host()->sendReceiveWidget(), bar.sendReceiveWidget());
}

// The transfers page's details widgets are made in turns of their own after the page; asking for
// the page gives it whole.
TEST(NavBarWidget, TheTransfersPageGetsItsDetailsInLaterTurns)
{
    clearTestSettings();
    NavBarWidget bar;
    TransfersWidget* transfers = nullptr;
    for (int turn = 0; turn < 100 && !transfers && !bar.pagesComplete(); ++turn) {
        QCoreApplication::processEvents();
        transfers = bar.mTabWidget->findChild<TransfersWidget*>(QString(), Qt::FindDirectChildrenOnly);
    }
    ASSERT_NE(transfers, nullptr);
    ASSERT_FALSE(bar.pagesComplete());
    EXPECT_EQ(transfers->findChild<TransferDetailsWidget*>(), nullptr);
    EXPECT_EQ(transfers->actions(), nullptr);

    ASSERT_EQ(bar.transfersWidget(), transfers);
    EXPECT_NE(transfers->findChild<TransferDetailsWidget*>(), nullptr);
    EXPECT_NE(transfers->findChild<RecvTransferDetailsWidget*>(), nullptr);
    EXPECT_NE(transfers->actions(), nullptr);
}

// Asking for a page part way through makes the rest at once; the turns still due find nothing
// left, and no page is made twice.
TEST(NavBarWidget, AskingForAPagePartWayCompletesTheRestOnce)
{
    clearTestSettings();
    NavBarWidget bar;
    QSignalSpy completed(&bar, &NavBarWidget::pagesCompleted);
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    ASSERT_FALSE(bar.pagesComplete());
    ASSERT_GT(bar.panelStack()->count(), 2);
    ASSERT_NE(bar.sharedLinksWidget(), nullptr);
    EXPECT_TRUE(bar.pagesComplete());
    EXPECT_EQ(completed.count(), 1);
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(bar.panelStack()->count(), 7);
    EXPECT_EQ(bar.mTabWidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 7);
    for (int index = 0; index < 7; ++index)
        EXPECT_EQ(bar.page(index), bar.panelStack()->widget(index)) << index;
}

// Quitting before every page is made keeps the settings of the pages not made yet.
TEST(NavBarWidget, WritingSettingsPartWayKeepsThoseOfPagesNotMadeYet)
{
    clearTestSettings();
    QSettings().setValue(QStringLiteral("sendReceive/startTransferImmediately"), true);
    {
        NavBarWidget bar;
        QCoreApplication::processEvents();
        ASSERT_FALSE(bar.pagesComplete());
        bar.writeSettings();
    }
    EXPECT_EQ(QSettings().value(QStringLiteral("sendReceive/startTransferImmediately")), QVariant(true));
}

// The watch folders page reaches the send-and-receive page through the bar that holds it; a
// page put anywhere else has no host rather than a wrong one.
TEST(NavBarWidget, TheWatchFoldersPageFindsItsHost)
{
    clearTestSettings();
    NavBarWidget bar;
    PageHost* host = bar.watchFoldersWidget()->host();
    ASSERT_EQ(host, static_cast<PageHost*>(&bar));
    EXPECT_EQ(host->sendReceiveWidget(), bar.sendReceiveWidget());
    host->showSendReceivePanel();
    EXPECT_EQ(bar.currentPage(), NavBarWidget::SendReceivePage);

    QWidget elsewhere;
    const WatchFoldersWidget stray(&elsewhere);
    EXPECT_EQ(stray.host(), nullptr);
}

TEST(NavBarWidget, ButtonsAndEscapeSwitchPages)
{
    clearTestSettings();
    NavBarWidget bar;
    bar.show();
    bar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bar, 10000));
    QTest::mouseClick(bar.mSendReceiveButton, Qt::LeftButton);
    QTest::mouseClick(bar.mSendReceiveButton, Qt::LeftButton);
    EXPECT_TRUE(bar.mSendReceiveButton->isChecked());
    EXPECT_EQ(bar.currentPage(), NavBarWidget::SendReceivePage);

    QTest::mouseClick(bar.mLogoButton, Qt::LeftButton);
    EXPECT_EQ(bar.currentPage(), NavBarWidget::WelcomePageIndex);
    EXPECT_FALSE(bar.mSummaryWidget->isVisible());
    bar.showLogPanel();
    EXPECT_TRUE(bar.mSummaryWidget->isVisible());

    QTest::keyClick(&bar, Qt::Key_Escape);
    EXPECT_EQ(bar.currentPage(), NavBarWidget::SendReceivePage);
    QTest::mouseClick(bar.mSummaryWidget, Qt::LeftButton);
    EXPECT_EQ(bar.currentPage(), NavBarWidget::TransfersPage);
}

TEST(NavBarWidget, MenuOffersPagesAndHelp)
{
    clearTestSettings();
    NavBarWidget bar;
    QStringList texts;
    for (QAction* action : bar.mMenu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{"&Locations", "Shared Lin&ks", "&Watch Folders", "Lo&g", "-", "&Documentation",
                                  "Latest &Software", "&Help", "-", "&About"}));
    QSignalSpy about(&bar, &NavBarWidget::showAbout);
    bar.mMenu->actions().at(3)->trigger();
    EXPECT_EQ(bar.currentPage(), NavBarWidget::LogPage);
    bar.mMenu->actions().last()->trigger();
    EXPECT_EQ(about.count(), 1);
}

class ThemeToggleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearTestSettings();
        themedApp()->applyTheme(AppTheme::Dark);
        mBar = std::make_unique<NavBarWidget>();
        mSpy = std::make_unique<QSignalSpy>(themedApp(), &zx::Application::themeChanged);
    }
    void TearDown() override { themedApp()->applyTheme(AppTheme::Dark); }

    void waitForCommit() { ASSERT_TRUE(waitFor([&] { return !mBar->mThemeTimer.isActive(); }, 10000)); }
    static QVariant storedVariant() { return QSettings().value(QStringLiteral("theme/variant")); }

    std::unique_ptr<NavBarWidget> mBar;
    std::unique_ptr<QSignalSpy> mSpy;
};

TEST_F(ThemeToggleTest, OneClickSwitchesAtOnceAndStoresTheVariant)
{
    mBar->mThemeButton->click();
    EXPECT_EQ(AppTheme::currentVariant, AppTheme::Light);
    EXPECT_EQ(storedVariant(), QVariant(1));
    EXPECT_EQ(mBar->mThemeButton->toolTip(), QStringLiteral("Switch to the dark theme"));
    waitForCommit();
    EXPECT_EQ(mSpy->count(), 1);
}

TEST_F(ThemeToggleTest, TwoQuickClicksSwitchBackWhenTheDelayEnds)
{
    mBar->mThemeButton->click();
    mBar->mThemeButton->click();
    EXPECT_EQ(AppTheme::currentVariant, AppTheme::Light);
    waitForCommit();
    EXPECT_EQ(AppTheme::currentVariant, AppTheme::Dark);
    EXPECT_EQ(storedVariant(), QVariant(0));
    EXPECT_EQ(mSpy->count(), 2);
}

TEST_F(ThemeToggleTest, ThreeQuickClicksEndInOneSwitchAndOneWrite)
{
    mBar->mThemeButton->click();
    QSettings().remove(QStringLiteral("theme/variant"));
    mBar->mThemeButton->click();
    mBar->mThemeButton->click();
    waitForCommit();
    EXPECT_EQ(AppTheme::currentVariant, AppTheme::Light);
    EXPECT_EQ(mSpy->count(), 1);
    EXPECT_FALSE(storedVariant().isValid()) << "nothing changed, so nothing is written";
}

TEST(IconToolButton, DisabledButtonKeepsItsImageOnHover)
{
    IconToolButton button;
    button.setThemedIcon(QStringLiteral("Transfers"), QStringLiteral(":/application/transfer"), 28);
    const qint64 normal = button.icon().cacheKey();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_NE(button.icon().cacheKey(), normal);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.icon().cacheKey(), normal);

    button.setEnabled(false);
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.icon().cacheKey(), normal);
}

TEST(NavBarWidget, WritesThePagesViewStateAtQuit)
{
    clearTestSettings();
    NavBarWidget bar;
    bar.writeSettings();
    QSettings settings;
    for (const char* key : {"WelcomePage/showAtStartup", "panelSplitter", "sendReceive/startTransferImmediately",
                            "linksView/dlHeader", "linksView/ulHeader", "watchFoldersView/viewHeader"})
        EXPECT_TRUE(settings.contains(QLatin1String(key))) << key;
    EXPECT_EQ(settings.value(QStringLiteral("WelcomePage/showAtStartup")), QVariant(true));
}

// The Locations page's header buttons show their label under the icon: it fits the 45-pixel strip.
TEST(NavBarWidget, LocationsPageHeaderLabelsFitTheirStrip)
{
    clearTestSettings();
    NavBarWidget bar;
    bar.resize(1280, 760);
    bar.show();
    bar.showLocationsPanel();
    QCoreApplication::processEvents();
    auto* header = bar.locationEditorWidget()->findChild<QFrame*>(QStringLiteral("headerFrame"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->height(), 45);
    const QList<QToolButton*> buttons = header->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 3);
    for (QToolButton* button : buttons) {
        // The button painted alone: its label's lowest row ends above the bottom edge, where a
        // cut-off label would run into it.
        QImage alone(button->size(), QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::transparent);
        button->render(&alone, QPoint(), QRegion(), QWidget::RenderFlags());
        int lowest = -1;
        for (int y = 0; y < alone.height(); ++y) {
            for (int x = 0; x < alone.width(); ++x) {
                if (qAlpha(alone.pixel(x, y)) > 0)
                    lowest = y;
            }
        }
        EXPECT_GT(lowest, button->iconSize().height()) << button->text().toStdString() << ": the label is painted";
        EXPECT_LT(lowest, button->height() - 1) << button->text().toStdString() << ": the label is not cut off";
    }
}

