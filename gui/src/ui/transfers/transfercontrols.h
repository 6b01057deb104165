#pragma once

#include <QBasicTimer>
#include <QWidget>

#include <string>

class QLabel;
class QLineEdit;

namespace qv {
class NoWheelComboBox;
}

// The popup over an outgoing row that changes the transfer's urgency and maximum send rate.
// It closes after a change, on a click outside and after a while without use.
class TransferControls : public QWidget {
    Q_OBJECT
public:
    explicit TransferControls(QWidget* parent = nullptr);

    void showForTransfer(const QPoint& globalPosition, uint32_t status, const std::string& errorMessage,
                         int apiVersion, double sendRate, const std::string& urgency);
    void setTransferState(uint32_t status, const std::string& errorMessage, int apiVersion);

    // Idle time before the popup closes itself; tests shorten it.
    static inline int sIdleMs = 10000;

signals:
    void sendRateChanged(double rate);
    void urgencyChanged(std::string urgency);

protected:
    void timerEvent(QTimerEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onRateEditingFinished();
    void onUrgencyIndexChanged();
    bool inUse() const;

    QLabel* mStatusLabel = nullptr;
    qv::NoWheelComboBox* mUrgencyCombo = nullptr;
    QLineEdit* mRateEdit = nullptr;
    QBasicTimer mIdleTimer;
    std::string mUrgency = "medium";
    double mSendRate = -1.0;
    bool mHovered = false;
};
