/*
 * Builds a row of four action buttons as a popup and closes it by a countdown. Leaving the popup
 * starts the timer, entering stops it, and moves outside restart it; when it fires, the popup
 * closes. The button clicks go out as signals, and the receivers carry out the actions.
 */
#include "ui/browser/panel/locationcontrols.h"

#include "core/values/texts/tooltiptext.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "widgets/src/apptheme.h"

#include <QHBoxLayout>
#include <QTimerEvent>
#include <QToolButton>

LocationControls::LocationControls(QWidget* parent)
    : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::Popup);
    // Without tracking, moves arrive only while a button is held, and mouseMoveEvent could not
    // postpone the close.
    setAttribute(Qt::WA_MouseTracking);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    AppTheme::applyStyleSheet(this, QStringLiteral("QWidget { background-color: $UI_9; min-height: 0; height: %1; }")
                                        .arg(30));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 8, 0);
    layout->setSpacing(1);
    mEditButton = addButton(tr("Edit"), 40, true, &LocationControls::editClicked);
    mTestButton = addButton(tr("Test"), 42, true, &LocationControls::testClicked);
    mConfigButton = addButton(tr("Config"), 41, false, &LocationControls::configClicked);
    mDisconnectButton = addButton(tr("Disconnect"), 39, false, &LocationControls::disconnectClicked);
    relayoutWidgetTree(this);
}

// The pointer names the signal a click raises, so one lambda serves each of the buttons. Slots
// connected directly run before the popup hides.
QToolButton* LocationControls::addButton(const QString& text, int toolTipKey, bool enabled,
                                         void (LocationControls::*clicked)())
{
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMinimumSize(70, 30);
    button->setStyleSheet(QStringLiteral("QToolButton { border-color: palette(mid); border-width: 1px; }"));
    button->setToolTip(toolTipText(toolTipKey));
    button->setEnabled(enabled);
    connect(button, &QToolButton::clicked, this, [this, clicked] {
        emit(this->*clicked)();
        hide();
    });
    layout()->addWidget(button);
    return button;
}

void LocationControls::timerEvent(QTimerEvent* event)
{
    // Other timers on this object are passed on to the base class.
    if (event->timerId() != mHoverTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // A basic timer repeats until it is stopped.
    mHoverTimer.stop();
    close();
}

void LocationControls::enterEvent(QEnterEvent* event)
{
    mHoverTimer.stop();
    QWidget::enterEvent(event);
    mHovered = true;
}

void LocationControls::leaveEvent(QEvent* event)
{
    // Starting a running QBasicTimer restarts it, so the full 1000 ms count from the latest leave
    // or outside move.
    mHoverTimer.start(kCloseDelayMs, this);
    QWidget::leaveEvent(event);
    mHovered = false;
}

void LocationControls::mouseMoveEvent(QMouseEvent*)
{
    // A popup sees the moves outside it too; each one postpones the close.
    if (!mHovered)
        mHoverTimer.start(kCloseDelayMs, this);
}
