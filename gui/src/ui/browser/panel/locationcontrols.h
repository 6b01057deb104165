#pragma once

#include <QBasicTimer>
#include <QWidget>

class QToolButton;

// The small popup of actions for the Location shown in a panel's selector: edit, test,
// configure, disconnect. It closes itself a second after the pointer has left it.
class LocationControls : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCloseDelayMs = 1000;

    explicit LocationControls(QWidget* parent);

    QToolButton* editButton() const { return mEditButton; }
    QToolButton* testButton() const { return mTestButton; }
    QToolButton* configButton() const { return mConfigButton; }
    QToolButton* disconnectButton() const { return mDisconnectButton; }

    // The popup's own close countdown, stopped when the popup opens again.
    void stopHoverTimer() { mHoverTimer.stop(); }
    bool hoverTimerActive() const { return mHoverTimer.isActive(); }
    int hoverTimerId() const { return mHoverTimer.timerId(); }

signals:
    void editClicked();
    void testClicked();
    void configClicked();
    void disconnectClicked();

protected:
    void timerEvent(QTimerEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QToolButton* addButton(const QString& text, int toolTipKey, bool enabled, void (LocationControls::*clicked)());

    QBasicTimer mHoverTimer;
    QToolButton* mEditButton = nullptr;
    QToolButton* mTestButton = nullptr;
    QToolButton* mConfigButton = nullptr;
    QToolButton* mDisconnectButton = nullptr;
    bool mHovered = false;
};
