#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;
class TransfersProxyModel;

// The strip under the navigation bar that sums up the outgoing transfers of every monitored
// server: four counters in coloured pills and the progress of the active ones. A click on it
// emits clicked.
class TransfersSummaryWidget : public QWidget {
    Q_OBJECT
public:
    explicit TransfersSummaryWidget(QWidget* parent = nullptr);

    TransfersProxyModel* proxyModel() const { return mProxyModel; }

    void refresh();
    void applyPillStyles();

    // The navigation bar gives this proxy the shared model; the summary reads the monitor.
    TransfersProxyModel* mProxyModel = nullptr;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void buildForm();
    QLayout* counterGroup(const char* layoutName, const char* titleName, const QString& title, const char* countName,
                          QLabel** count);
    void setHover(bool hover);

    QFrame* mFrame = nullptr;
    QLabel* mActive = nullptr;
    QLabel* mCompleted = nullptr;
    QLabel* mSuspended = nullptr;
    QLabel* mErrors = nullptr;
    QLabel* mProgressLabel = nullptr;
    QProgressBar* mProgress = nullptr;
    bool mHover = false;
};
