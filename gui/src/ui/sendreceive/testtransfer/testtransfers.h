#pragma once

#include "core/locations/location.h"
#include "core/monitor/transfer.h"
#include "core/sendreceive/transferrequestparams.h"
#include "core/values/statusmessage.h"

#include "apiclient/RemotePath.h"

#include <QObject>

class LocationPanel;
class QMenu;
class QToolButton;
class QWidget;
class ServerFileJobs;
class TestTransferMenu;
class TransferStarts;

// The diagnosis menu's test transfers between the two panels: the dialog, the generated test
// file, and its removal on both servers once the test ends, however it ends.
class TestTransfers : public QObject {
    Q_OBJECT
public:
    using TransferId = zx::velmorant::TransferId;

    TestTransfers(TransferStarts* starts, LocationPanel* left, LocationPanel* right, QToolButton* diagnosisButton,
                  QWidget* page);

    TestTransferMenu* menu() const { return mMenu; }
    QMenu* testMenu() const;
    // The file commands of test transfers still running (creation, removal).
    ServerFileJobs* fileJobs() const { return mFileJobs; }

    // Updates both directions and opens the menu below the diagnosis button.
    void showMenu();
    void startTestTransfer(LocationPanel* sendingPanel, LocationPanel* receivingPanel,
                           const zx::velmorant::RemotePath& receivingFolder);

    // The start queue's reports on an entry.
    void onStartFailed(const TransferRequestParamsPtr& entry);
    void onTransferEnded(const TransferId& id, const TransferRequestParamsPtr& entry);
    // The monitor reports only completed and failed transfers as finished; a cancelled test ends
    // here, so its files go too.
    void cleanUpCancelledTests();

signals:
    void statusWarning(const StatusMessage& msg);

private:
    QWidget* dialogParent();
    void removeTestFiles(const TransferRequestParams& entry, bool onReceiver);

    TransferStarts* mStarts;
    LocationPanel* mLeft;
    LocationPanel* mRight;
    QToolButton* mDiagnosisButton;
    QWidget* mPage;
    TestTransferMenu* mMenu;
    ServerFileJobs* mFileJobs;
};
