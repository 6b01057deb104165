/*
 * Drives the TransferControls popup through its rate field, its urgency combo and pointer events,
 * and checks its signals, visibility and enabled state. Each test opens the fixture's own popup
 * with open(), finds the child widgets by object name and reads two signal spies. The idle delay
 * is static and so shared by every popup, which is why the fixture shortens it to 50 ms before
 * each test and sets it to 10000 ms afterwards.
 */
#include "core/monitor/transferstatus.h"
#include "support/waitfor.h"
#include "ui/transfers/transfercontrols.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

class TransferControlsTest : public ::testing::Test {
protected:
    void SetUp() override { TransferControls::sIdleMs = 50; }
    void TearDown() override
    {
        mControls.close();
        TransferControls::sIdleMs = 10000;
    }

    // The default rate of -1 stands for "auto", and API version 50 lies above both version limits
    // that the enabling test checks.
    void open(uint32_t status = monitor::Sending, double rate = -1, const std::string& urgency = "high",
              int apiVersion = 50, const std::string& message = {})
    {
        mControls.showForTransfer(QPoint(40, 40), status, message, apiVersion, rate, urgency);
    }
    // findChild() returns null when no child has this object name, so the name here must match the
    // one the popup sets.
    QComboBox* combo() { return mControls.findChild<QComboBox*>("urgencyCombo"); }
    QLineEdit* rate() { return mControls.findChild<QLineEdit*>("rateEdit"); }
    // setText() does not emit editingFinished, so the signal is emitted by hand, as Enter or loss
    // of focus would cause it.
    void confirmRate(const QString& text)
    {
        rate()->setText(text);
        emit rate()->editingFinished();
    }
    // Sends the event straight to the popup, so the result does not hang on a real pointer.
    // sendEvent() delivers before it returns, which lets the event live on the stack.
    void leave()
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&mControls, &event);
    }

    TransferControls mControls;
    // Both spies take the popup's address, so they must stay declared after mControls.
    QSignalSpy mRateSpy{&mControls, &TransferControls::sendRateChanged};
    QSignalSpy mUrgencySpy{&mControls, &TransferControls::urgencyChanged};
};

TEST_F(TransferControlsTest, OpensWithTheTransfersValuesWithoutSignals)
{
    open(monitor::Sending, 50000, "");
    EXPECT_TRUE(mControls.isVisible());
    EXPECT_EQ(combo()->currentText(), "medium");
    EXPECT_EQ(combo()->count(), 5);
    // Rates are passed in thousands: 50000 is shown as "50.0 M". The empty urgency above falls
    // back to "medium".
    EXPECT_EQ(rate()->text(), "50.0 M");
    EXPECT_EQ(mRateSpy.count() + mUrgencySpy.count(), 0);
}

TEST_F(TransferControlsTest, RateConfirmedUnchangedClosesWithoutSignal)
{
    // 1234 is shown rounded to "1.2 M". Confirming that text must count as unchanged, although
    // read as a number it would be 1200.
    for (const auto& [shown, typed] : {std::pair<double, QString>{-1, "auto"}, {1234, "1.2 M"}}) {
        open(monitor::Sending, shown);
        confirmRate(typed);
        EXPECT_FALSE(mControls.isVisible()) << typed.toStdString();
    }
    EXPECT_EQ(mRateSpy.count(), 0);

    open(monitor::Sending, -1);
    confirmRate("20 M");
    ASSERT_EQ(mRateSpy.count(), 1);
    EXPECT_DOUBLE_EQ(mRateSpy.at(0).at(0).toDouble(), 20000);
    EXPECT_FALSE(mControls.isVisible());
}

TEST_F(TransferControlsTest, UrgencyChangeSignalsAndClosesSameChoiceDoesNothing)
{
    open(monitor::Sending, -1, "high");
    // "high" is already current, so its index does not change and the popup stays open.
    combo()->setCurrentIndex(combo()->findText("high"));
    EXPECT_EQ(mUrgencySpy.count(), 0);
    EXPECT_TRUE(mControls.isVisible());
    combo()->setCurrentIndex(combo()->findText("low"));
    ASSERT_EQ(mUrgencySpy.count(), 1);
    EXPECT_EQ(mUrgencySpy.at(0).at(0).value<std::string>(), "low");
    EXPECT_FALSE(mControls.isVisible());
}

TEST_F(TransferControlsTest, EnablingFollowsStatusAndApiVersion)
{
    struct Case {
        uint32_t status;
        int apiVersion;
        bool rateEditable;
        bool urgencyEnabled;
    };
    // The pairs sit on either side of each limit: the rate becomes editable from version 23 and
    // urgency from 47. Complete and Error disable both controls even at version 50.
    const Case cases[] = {
        {monitor::Complete, 50, false, false}, {monitor::Error, 50, false, false},
        {monitor::Sending, 22, false, false},  {monitor::Sending, 23, true, false},
        {monitor::Suspended, 46, true, false}, {monitor::Suspended, 47, true, true},
    };
    for (const Case& c : cases) {
        open(c.status, -1, "medium", c.apiVersion);
        EXPECT_EQ(rate()->isEnabled(), c.rateEditable) << c.status << " " << c.apiVersion;
        EXPECT_EQ(rate()->isReadOnly(), !c.rateEditable) << c.status << " " << c.apiVersion;
        EXPECT_EQ(combo()->isEnabled(), c.urgencyEnabled) << c.status << " " << c.apiVersion;
    }
}

TEST_F(TransferControlsTest, CancelledErrorShowsCanceledWithControlsDisabled)
{
    // The "x: " prefix shows that the cancellation text is recognised even when it is not the
    // whole message.
    open(monitor::Error, -1, "medium", 50, std::string("x: ") + cancellationMessage);
    // Takes the first label found, so the status label has to stay first among the popup's labels.
    auto* label = mControls.findChildren<QLabel*>().at(0);
    EXPECT_EQ(label->text(), "canceled");
    EXPECT_TRUE(label->styleSheet().contains(statusColour(monitor::Canceled).name()));
    EXPECT_FALSE(rate()->isEnabled());
    EXPECT_FALSE(combo()->isEnabled());
}

// The 150 ms wait is three idle delays long, so a timer that ran with the pointer inside would
// already have closed the popup.
TEST_F(TransferControlsTest, ClosesWhenIdleAfterThePointerLeaves)
{
    open();
    // While the pointer is inside, time passing closes nothing.
    QTest::qWait(150);
    EXPECT_TRUE(mControls.isVisible());
    leave();
    EXPECT_TRUE(waitFor([&] { return !mControls.isVisible(); }));
}

TEST_F(TransferControlsTest, FocusedEditableRateFieldKeepsItOpen)
{
    open();
    mControls.activateWindow();
    QApplication::setActiveWindow(&mControls);
    rate()->setFocus();
    // Focus may arrive only after the window system has activated the popup. Without this wait the
    // popup could close for lack of focus and the test would fail for the wrong reason.
    ASSERT_TRUE(waitFor([&] { return rate()->hasFocus(); }, 5000));
    leave();
    QTest::qWait(200);
    EXPECT_TRUE(mControls.isVisible());
    // No second Leave event is sent: losing focus is enough to let the popup close once the
    // pointer is outside.
    rate()->clearFocus();
    EXPECT_TRUE(waitFor([&] { return !mControls.isVisible(); }));
}

} // namespace
