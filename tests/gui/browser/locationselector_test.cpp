/*
 * Sends clicks and synthetic pointer events to the location selector and checks which of its two
 * popups opens, what it reports and when the action popup closes. The left end of the box opens a
 * popup of action buttons, the rest opens the usual list. Location ids are read from the model's
 * rows under kIdRole, so a plain item model is enough here and no server is needed. The action
 * popup closes on a button click or after a countdown, which the tests advance by sending the
 * timer event themselves.
 */
#include "core/locations/location.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationcontrols.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimerEvent>
#include <QToolButton>

#include <memory>

namespace {

// Random for each run, so the tests rely only on its being the same in the model and in the
// checks.
const QUuid kRemoteId = QUuid::createUuid();

// A selector over two rows: the Local Location, then a remote one.
class LocationSelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the tests address the Local Location as row 0 and the remote as row
        // 1.
        addRow(QStringLiteral("Local"), Location::sLocalId);
        addRow(QStringLiteral("Remote"), kRemoteId);
        mCombo = std::make_unique<LocationComboBox>();
        mCombo->setModel(&mModel);
        mCombo->resize(300, 40);
    }

    void addRow(const QString& name, const QUuid& id)
    {
        // The model takes ownership of the item in appendRow.
        auto* item = new QStandardItem(name);
        item->setData(id, LocationComboBox::kIdRole);
        mModel.appendRow(item);
    }

    LocationControls& controls() { return *mCombo->controls(); }

    // Declared before the selector, so that it is destroyed after the selector that uses it.
    QStandardItemModel mModel;
    std::unique_ptr<LocationComboBox> mCombo;
};

TEST_F(LocationSelectorTest, EllipsisOpensTheActionsAndTheRestOpensTheList)
{
    struct Case {
        int row;
        int x;
        bool actions;
        bool actionsForConnectedOnly; // Config and Disconnect enabled
    };
    // The border lies between x 55, the last pixel that opens the actions, and x 56, the first
    // that opens the list. Row 1 tests both sides of it, and x 0 tests the outer edge.
    const Case cases[] = {
        {0, 55, true, false}, // the Local Location cannot be configured or disconnected
        {1, 55, true, true},
        {1, 0, true, true},
        {1, 56, false, false},
        {0, 200, false, false},
    };
    mCombo->show();
    for (const Case& c : cases) {
        mCombo->setCurrentIndex(c.row);
        QTest::mouseClick(mCombo.get(), Qt::LeftButton, Qt::NoModifier, QPoint(c.x, 20));
        EXPECT_EQ(controls().isVisible(), c.actions) << "x " << c.x;
        // Just one of the two popups may be open after a click, so the list is expected exactly
        // when the actions are not.
        EXPECT_EQ(mCombo->view()->isVisible(), !c.actions) << "x " << c.x;
        if (c.actions) {
            EXPECT_EQ(controls().configButton()->isEnabled(), c.actionsForConnectedOnly) << "row " << c.row;
            EXPECT_EQ(controls().disconnectButton()->isEnabled(), c.actionsForConnectedOnly) << "row " << c.row;
            EXPECT_TRUE(controls().editButton()->isEnabled());
            EXPECT_TRUE(controls().testButton()->isEnabled());
        }
        // Both are closed, whichever was opened, so that the next case starts with neither
        // visible.
        controls().hide();
        mCombo->hidePopup();
    }
}

TEST_F(LocationSelectorTest, IdsSelectRowsAndUnknownIdsChangeNothing)
{
    mCombo->setCurrentLocationId(kRemoteId);
    EXPECT_EQ(mCombo->currentIndex(), 1);
    EXPECT_EQ(mCombo->currentLocationId(), kRemoteId);
    // A new random id matches no row, and the selection must stay on the remote.
    mCombo->setCurrentLocationId(QUuid::createUuid());
    EXPECT_EQ(mCombo->currentLocationId(), kRemoteId);

    QStandardItemModel empty;
    LocationComboBox none;
    none.setModel(&empty);
    // With no rows there is no current location: the id is null, and the first show has no row to
    // report.
    EXPECT_TRUE(none.currentLocationId().isNull());
    QSignalSpy shown(&none, &LocationComboBox::currentIndexChanged);
    none.show();
    EXPECT_EQ(shown.count(), 0);
}

// The panel takes row 0 for the Local Location and offers the local home folder there: the first
// show must report the row really shown.
TEST_F(LocationSelectorTest, FirstShowReportsTheRowReallyShown)
{
    mCombo->setCurrentIndex(1);
    // Attached after the row is set, so the one signal counted is the report made by the show.
    QSignalSpy changed(mCombo.get(), &LocationComboBox::currentIndexChanged);
    mCombo->show();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
}

TEST_F(LocationSelectorTest, ActionButtonsSignalAndClose)
{
    // A disconnect is asked for through the selector's own signal, while an edit is announced by
    // the popup.
    QSignalSpy disconnect(mCombo.get(), &LocationComboBox::requestDisconnect);
    QSignalSpy edit(&controls(), &LocationControls::editClicked);
    mCombo->show();
    mCombo->setCurrentIndex(1);
    QTest::mouseClick(mCombo.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    controls().editButton()->click();
    EXPECT_EQ(edit.count(), 1);
    EXPECT_FALSE(controls().isVisible());

    // The edit click closed the popup, so it has to be opened again for the next button.
    QTest::mouseClick(mCombo.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    controls().disconnectButton()->click();
    EXPECT_EQ(disconnect.count(), 1);
    EXPECT_FALSE(controls().isVisible());
}

// sendEvent delivers at once and does not take ownership, so the event can live on the stack here
// and in the helpers below.
void sendLeave(QWidget& widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &leave);
}

void sendEnter(QWidget& widget)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(&widget, &enter);
}

// Negative coordinates lie outside the widget's own rectangle, though the event is still sent to
// that widget.
void sendMoveOutside(QWidget& widget)
{
    const QPointF outside(-40, -40);
    QMouseEvent move(QEvent::MouseMove, outside, widget.mapToGlobal(outside), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

// The countdown is driven by delivering its timer event, never by waiting for it.
void fireHoverTimer(LocationControls& controls)
{
    // The event must carry the id of the running timer, so this is called only while the countdown
    // is active.
    QTimerEvent tick(controls.hoverTimerId());
    QCoreApplication::sendEvent(&controls, &tick);
}

TEST_F(LocationSelectorTest, PopupClosesASecondAfterThePointerLeaves)
{
    mCombo->show();
    mCombo->setCurrentIndex(1);
    QTest::mouseClick(mCombo.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    ASSERT_TRUE(controls().isVisible());
    // Opening the popup starts no countdown; that takes the pointer leaving it.
    EXPECT_FALSE(controls().hoverTimerActive());

    sendEnter(controls());
    sendLeave(controls());
    ASSERT_TRUE(controls().hoverTimerActive());
    EXPECT_EQ(LocationControls::kCloseDelayMs, 1000);

    // Coming back stops the countdown; the popup stays.
    sendEnter(controls());
    EXPECT_FALSE(controls().hoverTimerActive());
    EXPECT_TRUE(controls().isVisible());

    // Moves outside start it again; moves inside do not.
    sendMoveOutside(controls());
    // After an Enter, a move outside does not start the countdown by itself; the Leave sent next
    // does.
    EXPECT_FALSE(controls().hoverTimerActive());
    sendLeave(controls());
    const int firstId = controls().hoverTimerId();
    sendMoveOutside(controls());
    // A further move outside leaves the running countdown active.
    EXPECT_TRUE(controls().hoverTimerActive());
    EXPECT_NE(firstId, 0);

    // Stands for the delay running out: the popup hides and the timer stops with it.
    fireHoverTimer(controls());
    EXPECT_FALSE(controls().isVisible());
    EXPECT_FALSE(controls().hoverTimerActive());

    // Opening again never inherits an old countdown.
    QTest::mouseClick(mCombo.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    sendLeave(controls());
    controls().hide();
    // Hiding the popup by hand leaves the countdown running. Opening has to stop it, or the old
    // countdown would close the popup just opened.
    ASSERT_TRUE(controls().hoverTimerActive());
    QTest::mouseClick(mCombo.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    EXPECT_FALSE(controls().hoverTimerActive());
    EXPECT_TRUE(controls().isVisible());
}

} // namespace
