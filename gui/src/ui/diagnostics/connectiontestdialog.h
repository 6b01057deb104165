#pragma once

#include "core/diagnostics/connectiontestresult.h"
#include "core/locations/location.h"
#include "core/values/statusmessage.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class ConnectionTestDialog;
}
class ScrollablePropertyWidget;
class QTreeWidgetItem;

// The window of the connection test: one row per stage, coloured as the outcomes arrive, and the
// report once the test has ended. Opened for a Location or a pasted link; the test starts when
// the window is shown (or by "Run Tests") and is told to stop when the window goes.
class ConnectionTestDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConnectionTestDialog(QWidget* parent);
    ~ConnectionTestDialog() override;

    void setLocation(const Location& location);
    void setSharedLink(const QString& link, const QString& passphrase);
    const Location& location() const { return mLocation; }
    // Why the next run skips the download (empty: it runs).
    const QString& downloadSkipReason() const { return mDownloadSkipReason; }

    void runTests();
    void onResultAvailable(const connection_test::ResultRef& result);
    void onTestFinished(const QString& log, const QString& locationName);

    // Bounds of the ping's status poll for the tests this window starts.
    void setPingLimits(int timeLimitMs, int pollIntervalMs);

    std::unique_ptr<Ui::ConnectionTestDialog> ui;
    ScrollablePropertyWidget* mFrame = nullptr;

signals:
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);
    void cancelTest();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createRows();
    void placeDialog(QWidget* parent);
    bool confirmLinkServer();

    Location mLocation;
    // A link's server is checked before its token goes out: once per link.
    bool mLinkIdentityPending = false;
    QString mDownloadSkipReason;
    int mPingTimeLimitMs = 30000;
    int mPingPollIntervalMs = 200;
};

// Opens the window for a Location, runs it and disposes of it. GUI thread.
void runConnectionTestDialog(const Location& location, QWidget* parent);
