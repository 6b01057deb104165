// Every text and icon of the navigation bar, a panel's empty page, the welcome page and the
// status line, painted in both theme variants (and after switching back), measured against what
// is painted behind it.
#include "paintedcontrast.h"

#include "core/locations/locationmodel.h"
#include "core/locations/locationproxymodel.h"
#include "core/monitor/eventlog.h"
#include "core/transfers/eventlogmodel.h"
#include "ui/locations/locationeditorlistview.h"
#include "ui/transfers/transferdetailswidget.h"
#include "widgets/src/contrast.h"

#include "ui/browser/panel/locationpanel.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/mainwindow/welcomepage.h"
#include "mainwindowtestapp.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/common/icontoolbutton.h"
#include "widgets/src/application.h"
#include "widgets/src/elidedlabel.h"
#include "ui/common/statuswidget.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QTreeView>

#include <map>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

namespace {

// Text needs 4.5:1; an icon, a graphical object, 3:1.
constexpr double kText = 4.5;
constexpr double kIcon = 3.0;

// One thing to measure and the ratio it must reach. The widget is borrowed and must outlive the
// probe. The default `part` is empty, which measurePaintedContrast takes as the whole widget.
struct Probe {
    QString what;
    QWidget* widget;
    double minimum;
    QRect part = QRect();
};

const char* variantName()
{
    return AppTheme::currentVariant == AppTheme::Light ? "light" : "dark";
}

// Handling an event can post another, hence several rounds. Nothing sleeps here, so an animation
// that needs real time has to be waited for separately.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// All probes are measured on one grab of the page, so each widget must lie inside `page` for its
// position to map. The ASSERT leaves only this function: a missing or hidden widget skips the
// remaining probes of this call, while the caller carries on.
void expectReadable(QWidget* page, const std::vector<Probe>& probes)
{
    const QImage image = page->grab().toImage();
    for (const Probe& probe : probes) {
        ASSERT_TRUE(probe.widget && probe.widget->isVisible()) << probe.what.toStdString();
        const PaintedContrast measured = measurePaintedContrast(image, page, probe.widget, probe.part);
        // A widget that paints nothing measurable keeps the default ratio of 1.0 and so fails both
        // minimums, instead of passing unseen.
        EXPECT_GE(measured.ratio, probe.minimum)
            << variantName() << ": " << probe.what.toStdString() << " painted " << measured.glyph.name().toStdString()
            << " on " << measured.background.name().toStdString() << " (" << measured.glyphPixels << " pixels)";
    }
}

// The variants in the order a user meets them: the start in Dark, a switch to Light and back.
void inEveryVariant(const std::function<void()>& check)
{
    auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance());
    // Dark comes twice because the third round finds colours that the light theme left behind. The
    // same widgets live through all three rounds.
    for (const auto variant : {AppTheme::Dark, AppTheme::Light, AppTheme::Dark}) {
        app->applyTheme(variant);
        settle();
        check();
    }
}

// The right-hand part of the logo: the word beside the mark.
QRect wordmarkPart(QToolButton* logo)
{
    const QSize icon = logo->iconSize();
    const QRect drawn = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, icon, logo->rect());
    // Cuts the left quarter off the centred icon: with an icon 120 wide, the first 30 pixels go
    // and 90 remain.
    return drawn.adjusted(icon.width() / 4, 0, 0, 0);
}

// Asks the style where the label goes, so the indicator is left out whatever its size in the
// current style.
QRect checkBoxText(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
}

// Gives each test a newly built, visible navigation bar with cleared settings. The theme belongs
// to the application and outlives the bar, so it has to be put back separately.
class PaintedContrastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearTestSettings();
        mBar = std::make_unique<NavBarWidget>();
        mBar->resize(1280, 760);
        mBar->show();
        settle();
    }
    void TearDown() override
    {
        // Runs even when an ASSERT ended the test early, so a stop in the light variant does not
        // leak into the next test.
        qobject_cast<zx::Application*>(QCoreApplication::instance())->applyTheme(AppTheme::Dark);
        mBar.reset();
    }

    // The probes point into mBar and are valid until TearDown. The wordmark rectangle is computed
    // from the logo's geometry at the time of the call, so the bar must be laid out first.
    std::vector<Probe> navigationBar() const
    {
        NavBarWidget& bar = *mBar;
        return {
            {"wordmark", bar.mLogoButton, kText, wordmarkPart(bar.mLogoButton)},
            {"version", bar.mVersionLabel, kText},
            {"Send & Receive", bar.mSendReceiveButton, kText},
            {"Transfers", bar.mTransfersButton, kText},
            {"paste-link icon", bar.mLinkButton, kIcon},
            {"theme icon", bar.mThemeButton, kIcon},
            {"settings icon", bar.mSettingsButton, kIcon},
            {"menu icon", bar.mEllipsisButton, kIcon},
        };
    }

    std::unique_ptr<NavBarWidget> mBar;
};

TEST_F(PaintedContrastTest, NavigationBarAndWelcomePage)
{
    WelcomePage* welcome = mBar->welcomePage();
    std::vector<Probe> probes = navigationBar();
    probes.push_back({"welcome", welcome->mWelcomeLabel, kText});
    probes.push_back({"note with its link", welcome->mNoteLabel, kText});
    // The object names carry the card number, so card 0 gives titleLabel0, descLabel0 and
    // goButton0. The name doubles as the probe's description in a failure.
    for (int card = 0; card < 3; ++card) {
        for (const char* name : {"titleLabel%1", "descLabel%1"}) {
            const QString objectName = QString::fromLatin1(name).arg(card);
            probes.push_back({objectName, welcome->findChild<QLabel*>(objectName), kText});
        }
        const QString go = QStringLiteral("goButton%1").arg(card);
        auto* button = welcome->findChild<QToolButton*>(go);
        probes.push_back({go, button, kText, button->rect().adjusted(4, 4, -4, -4)}); // not its frame
    }
    probes.push_back({"hide at startup", welcome->mHideWelcomePage, kText, checkBoxText(welcome->mHideWelcomePage)});
    // The part rectangles were computed once, before the first switch, so they fit all three
    // rounds only while a theme change leaves the geometry alone.
    inEveryVariant([&] { expectReadable(mBar.get(), probes); });
}

TEST_F(PaintedContrastTest, PanelEmptyPage)
{
    mBar->showSendReceivePanel();
    LocationPanel* panel = mBar->sendReceiveWidget()->rightPanel();
    // The two panel controls probed below belong to the empty page; with another page in front the
    // failures would be about visibility, not contrast.
    ASSERT_EQ(panel->pageStack()->currentIndex(), LocationPanel::kEmptyPage);
    std::vector<Probe> probes = navigationBar();
    probes.push_back({"Add Location", panel->addLocationButton(), kText});
    probes.push_back({"Switch to Local", panel->switchLink(), kText});
    inEveryVariant([&] { expectReadable(mBar.get(), probes); });
}

TEST(PaintedContrast, StatusLineMessagesWarningsAndErrors)
{
    StatusWidget line;
    line.resize(900, 32);
    line.show();
    auto* text = line.findChild<zx::ElidedLabel*>();
    QLabel* link = nullptr;
    // The elided text label is a QLabel too and turns up in this search, so it is excluded by
    // pointer; what remains is the link.
    for (QLabel* label : line.findChildren<QLabel*>()) {
        if (label != text)
            link = label;
    }
    ASSERT_TRUE(text && link);
    // Colours are measured only once this animation has stopped, since a half-faded message would
    // be painted in blended colours.
    auto* fade = line.findChild<QPropertyAnimation*>();
    ASSERT_TRUE(fade);
    // Pointers to the three show methods let one loop run the same steps for each kind of message.
    struct Case {
        const char* what;
        void (StatusWidget::*show)(const StatusMessage&);
    };
    const Case cases[] = {
        {"message", &StatusWidget::showStatusMessage},
        {"warning", &StatusWidget::showStatusWarning},
        {"error", &StatusWidget::showStatusError},
    };
    inEveryVariant([&] {
        for (const Case& c : cases) {
            line.clearMessage();
            (line.*c.show)(StatusMessage(QStringLiteral("Studio: the server answers slowly"),
                                         QStringLiteral("Edit Location"), QStringLiteral("editLocation:{1}")));
            // Inside the lambda this ASSERT returns from the lambda only: the remaining cases of
            // this variant are skipped, and the next variant still runs.
            ASSERT_TRUE(waitFor([&] { return (fade->state()) == (QAbstractAnimation::Stopped); }, 5000));
            settle();
            SCOPED_TRACE(c.what);
            expectReadable(&line, {{QStringLiteral("%1 text").arg(c.what), text, kText},
                                   {QStringLiteral("%1 link").arg(c.what), link, kText}});
        }
    });
    // A switch while an error shows keeps text and background agreeing.
    line.showStatusError(StatusMessage(QStringLiteral("Archive: Failed to establish network connection."),
                                       QStringLiteral("Edit Location"), QStringLiteral("editLocation:{1}")));
    ASSERT_TRUE(waitFor([&] { return (fade->state()) == (QAbstractAnimation::Stopped); }, 5000));
    auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance());
    // Light comes first because inEveryVariant ended in Dark, so each step is a real switch. The
    // message is not shown again in between, so the line has to recolour what it already displays.
    for (const auto variant : {AppTheme::Light, AppTheme::Dark}) {
        app->applyTheme(variant);
        settle();
        expectReadable(&line, {{"error text after a switch", text, kText}, {"error link after a switch", link, kText}});
    }
}

// The text a cell draws, as the strongest colour inside it against the colour most of the cell
// is painted in.
double cellContrast(const QImage& image, const QRect& cell, QColor* ink = nullptr)
{
    // The cell must lie inside the image, as pixel() is called without a bounds check. The map is
    // ordered by colour value and the comparison below is strict, so a tie for the background goes
    // to the lowest value, the same on each run.
    std::map<QRgb, int> counts;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            most = count;
            background = colour;
        }
    }
    // 1.0 is the ratio of a colour to itself, so a cell in a single colour returns 1.0 and leaves
    // `ink` untouched. The highest ratio wins because the blended edges of letters lie between
    // text and background and would understate the text colour.
    double best = 1.0;
    for (const auto& [colour, count] : counts) {
        const double ratio = contrast::ratio(QColor(colour), QColor(background));
        if (ratio > best) {
            best = ratio;
            if (ink)
                *ink = QColor(colour);
        }
    }
    return best;
}

// Muted cells of the Locations page (server versions, ports, dates) and the values of a
// transfer's log read at 4.5:1 in both variants.
TEST(PaintedContrast, MutedCellsOfTheLocationsPageAndTheTransferLog)
{
    clearTestSettings();
    // Before the page, which takes the models when it is built.
    LocationModel locations;
    LocationProxyModel proxy;
    Location studio;
    studio.mName = QStringLiteral("Studio");
    studio.mAddress = QStringLiteral("127.0.0.21");
    studio.mApiControlPort = 8887;
    studio.mServerVersion = QStringLiteral("4.2.1");
    locations.appendLocation(studio);
    LocationEditorListView list;
    list.resize(1100, 300);
    list.show();
    settle();
    TransferDetailsWidget details;
    details.resize(900, 300);
    details.show();
    // Brings the log into view, so that its viewport can be grabbed with a real layout.
    details.findChild<QAbstractButton*>(QStringLiteral("logButton"))->click();
    auto log = std::make_shared<monitor::EventLog>();
    log->events.push_back({1700000000000000, QStringLiteral("transferUpdated"),
                           QStringLiteral("<b>bytesAcked</b>=9000000, <b>limitedBy</b>=\"fullSpeed\"")});
    // The static_cast below is unchecked: it holds only while the view shows an EventLogModel
    // directly, with no proxy model in between.
    auto* logModel = const_cast<QAbstractItemModel*>(details.findChild<QTreeView*>(QStringLiteral("logView"))->model());
    static_cast<EventLogModel*>(logModel)->setEventLog(log);
    QTreeView* logView = details.findChild<QTreeView*>(QStringLiteral("logView"));

    inEveryVariant([&] {
        auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance());
        // Both widgets are windows of their own, so each is given the theme explicitly and then
        // settled before the grab.
        app->applyWindowTheme(&details);
        app->applyWindowTheme(&list);
        settle();
        const QImage image = list.viewport()->grab().toImage();
        // The row is looked up by name through the view's own model, as other rows or a sort order
        // may move it. Without a match, value(0) yields an invalid index whose row is -1, which
        // the ASSERT catches.
        const int studioRow = list.model()->match(list.model()->index(0, 0), Qt::DisplayRole, "Studio").value(0).row();
        ASSERT_GE(studioRow, 0);
        for (int column : {1, 2, 3}) { // address, version, port
            // Two pixels come off each side to keep cell borders out, because cellContrast lets
            // even a single pixel decide the result. visualRect is in viewport coordinates, which
            // is why the viewport was grabbed and not the whole list.
            const QRect cell = list.visualRect(list.model()->index(studioRow, column)).adjusted(2, 2, -2, -2);
            QColor ink;
            EXPECT_GE(cellContrast(image, cell, &ink), 4.5)
                << variantName() << ": Locations column " << column << " in " << ink.name().toStdString();
        }
        settle();
        const QImage logImage = logView->viewport()->grab().toImage();
        // Column 2 of the first row holds the event's details, the text with the bold tags pushed
        // above.
        const QRect cell = logView->visualRect(logView->model()->index(0, 2)).adjusted(2, 2, -2, -2);
        QColor ink;
        EXPECT_GE(cellContrast(logImage, cell, &ink), 4.5) << variantName() << ": log details in "
                                                            << ink.name().toStdString();
    });
    // This test has no fixture to restore the theme, so it leaves Dark itself for whichever test
    // runs next.
    qobject_cast<zx::Application*>(QCoreApplication::instance())->applyTheme(AppTheme::Dark);
}

} // namespace
