/*
 * Shows a small popup with a transfer's status, urgency and send rate, and reports edits through
 * signals instead of changing the transfer itself. showForTransfer loads the fields with their
 * signals blocked, then setTransferState decides which of them can be edited. mUrgency and
 * mSendRate hold the values last loaded or chosen, and the edit slots compare against them to tell
 * a real change from a confirmation. An idle timer, driven by the mouse events and checked against
 * inUse, closes the popup when it is left alone.
 */
#include "ui/transfers/transfercontrols.h"

#include "core/monitor/transferstatus.h"
#include "core/values/texts/ratetext.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/validators/ratevalidator.h"
#include "widgets/src/apptheme.h"
#include "widgets/src/nowheelcombobox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimerEvent>

namespace {

QLabel* compactLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("compactStyle", true);
    return label;
}

} // namespace

TransferControls::TransferControls(QWidget* parent)
    : QWidget(parent, Qt::Popup)
{
    // Without tracking, move events would arrive only while a button is held, and mouseMoveEvent
    // could not restart the idle timer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(40);

    auto* panel = new QWidget(this);
    AppTheme::applyStyleSheet(panel, QStringLiteral("QWidget { background-color: $UI_9; }"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    mStatusLabel = new QLabel(panel);
    mStatusLabel->setAlignment(Qt::AlignCenter);
    mStatusLabel->setProperty("compactStyle", true);
    mUrgencyCombo = new qv::NoWheelComboBox(panel);
    mUrgencyCombo->setObjectName("urgencyCombo");
    mUrgencyCombo->setProperty("popupStyle", true);
    mUrgencyCombo->setEditable(false);
    mUrgencyCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    mUrgencyCombo->setToolTip(toolTipText(79));
    mRateEdit = new QLineEdit(panel);
    mRateEdit->setObjectName("rateEdit");
    mRateEdit->setProperty("popupStyle", true);
    mRateEdit->setMaximumWidth(65);
    // With a validator set, Return emits editingFinished only for acceptable text, so an
    // unfinished entry keeps the popup open.
    mRateEdit->setValidator(new RateValidator(this));
    mRateEdit->setToolTip(toolTipText(81));

    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 0, 8, 0);
    row->addWidget(mStatusLabel);
    row->addSpacing(35);
    row->addWidget(compactLabel(tr("Urgency:"), panel));
    row->addWidget(mUrgencyCombo);
    row->addWidget(compactLabel(tr("Send rate:"), panel));
    row->addWidget(mRateEdit);

    relayoutWidgetTree(this);

    connect(mRateEdit, &QLineEdit::editingFinished, this, &TransferControls::onRateEditingFinished);
    connect(mUrgencyCombo, &QComboBox::currentIndexChanged, this, &TransferControls::onUrgencyIndexChanged);
}

void TransferControls::showForTransfer(const QPoint& globalPosition, uint32_t status, const std::string& errorMessage,
                                       int apiVersion, double sendRate, const std::string& urgency)
{
    // Counts as in use from the start, until the first leaveEvent clears the flag and starts the
    // timer.
    mHovered = true;

    // Filling the combo changes its current index, which would otherwise reach
    // onUrgencyIndexChanged, emit urgencyChanged and close the popup.
    mUrgencyCombo->blockSignals(true);
    mUrgencyCombo->clear();
    for (const std::string& name : urgencyNames())
        mUrgencyCombo->addItem(QString::fromStdString(name));
    mUrgency = urgency.empty() ? std::string("medium") : urgency;
    mUrgencyCombo->setCurrentText(QString::fromStdString(mUrgency));
    mUrgencyCombo->blockSignals(false);

    mSendRate = sendRate;
    mRateEdit->clearFocus();
    mRateEdit->blockSignals(true);
    mRateEdit->setText(formatBandwidth(zx::velmorant::SendRate(sendRate), 0));
    mRateEdit->blockSignals(false);

    setTransferState(status, errorMessage, apiVersion);

    move(globalPosition);
    show();
}

void TransferControls::setTransferState(uint32_t status, const std::string& errorMessage, int apiVersion)
{
    const uint32_t shown = statusWithCancellation(status, errorMessage);
    mStatusLabel->setText(QString::fromStdString(statusName(shown, {}, false)));
    mStatusLabel->setStyleSheet(QStringLiteral("color: %1;").arg(statusColour(shown).name()));

    // Editing depends on the plain status, while the label shows the one adjusted for
    // cancellation. The two fields have different version limits: for a running transfer, version
    // 30 allows a new rate but not a new urgency, which needs 47 or later.
    const bool finished = status == monitor::Complete || status == monitor::Error;
    const bool rateEditable = !finished && apiVersion >= 23;
    mRateEdit->setReadOnly(!rateEditable);
    mRateEdit->setEnabled(rateEditable);
    mUrgencyCombo->setEnabled(!finished && apiVersion > 46);
}

void TransferControls::onRateEditingFinished()
{
    const double rate = parseBandwidth(mRateEdit->text()).value;
    // The field shows the rate rounded to one decimal; confirming that text is no change.
    const double shown = parseBandwidth(formatBandwidth(zx::velmorant::SendRate(mSendRate), 0)).value;
    // If 12.34 is shown as 12.3, confirming the field parses 12.3, which differs from mSendRate
    // but equals shown, so no signal goes out. The popup closes either way.
    if (rate != mSendRate && rate != shown)
        emit sendRateChanged(rate);
    close();
}

void TransferControls::onUrgencyIndexChanged()
{
    const std::string text = mUrgencyCombo->currentText().toStdString();
    if (text == mUrgency)
        return;
    // Stored before the signal, so a repeated call with the same text returns early.
    mUrgency = text;
    emit urgencyChanged(text);
    close();
}

bool TransferControls::inUse() const
{
    return mHovered || (mRateEdit->hasFocus() && !mRateEdit->isReadOnly())
           || (mUrgencyCombo->hasFocus() && mUrgencyCombo->isEnabled());
}

void TransferControls::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mIdleTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // The basic timer keeps firing until stopped, so returning here only postpones the decision by
    // one interval. With 10000 ms and a focused rate field, the popup survives the tick at 10 s
    // and closes at 20 s if the focus has gone by then.
    if (inUse())
        return;
    mIdleTimer.stop();
    close();
}

void TransferControls::mouseMoveEvent(QMouseEvent* event)
{
    // Movement outside the popup restarts the wait; inside it no timer is needed.
    if (!mHovered)
        mIdleTimer.start(sIdleMs, this);
    QWidget::mouseMoveEvent(event);
}

void TransferControls::enterEvent(QEnterEvent* event)
{
    mIdleTimer.stop();
    QWidget::enterEvent(event);
    mHovered = true;
}

void TransferControls::leaveEvent(QEvent* event)
{
    mIdleTimer.start(sIdleMs, this);
    QWidget::leaveEvent(event);
    mHovered = false;
}

void TransferControls::closeEvent(QCloseEvent* event)
{
    mIdleTimer.stop();
    QWidget::closeEvent(event);
}
