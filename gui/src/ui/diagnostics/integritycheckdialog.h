/*
 * Asks the source and the destination server for file listings separately and turns the two
 * answers into one verdict. Each side has its own request, listings and done flag, while
 * readListing takes the listings and the flag by reference, so one routine can serve both reply
 * slots. The verdict is held as a flag, and the files reach the view through a model and a sorting
 * proxy.
 */
#pragma once

#include "core/diagnostics/fileshashlistmodel.h"
#include "core/locations/location.h"
#include "core/monitor/transfer.h"
#include "core/values/statusmessage.h"

#include <QDialog>

#include <memory>

class FilesListRequest;
class QLabel;
class QPushButton;
class QShortcut;
class IntegritySortProxyModel;
class QStackedWidget;
class QTreeView;
class ScrollablePropertyWidget;
namespace zx {
class Throbber;
}

namespace qv {
class JsonNode;
}

// Checks one finished transfer on both servers: lists every manifest file with its checksum on
// the sending and the receiving side, shows Pass or Fail and stores it on the sending server.
class IntegrityCheckDialog : public QDialog {
    Q_OBJECT
public:
    IntegrityCheckDialog(std::shared_ptr<monitor::Transfer> transfer, const Location& source,
                         const Location& destination, QWidget* parent);
    ~IntegrityCheckDialog() override;

    // Writes the report to path; false when the file cannot be opened.
    bool writeReport(const QString& path) const;
    // Null until the view has been assigned. The dialog goes on using the same pointer, so a
    // caller must not delete it.
    QTreeView* resultView() const { return mResultView; }

public slots:
    void exportReport();
    void copySelectedRows();

signals:
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

private slots:
    void updateIcons();
    // The shared pointer keeps the reply tree alive while the slot runs, so readListing can work
    // on a plain pointer.
    void onSourceListing(bool success, int command, QString message, std::shared_ptr<qv::JsonNode> node);
    void onDestinationListing(bool success, int command, QString message, std::shared_ptr<qv::JsonNode> node);
    void onResultViewContextMenu(const QPoint& pos);

private:
    QWidget* buildPromptPage();
    QWidget* buildResultPage();
    QWidget* buildSummary();
    QWidget* buildRunSection();
    void fillSummary();
    void startChecks();
    // The caller picks the side by passing that side's listings and done flag; node gives no
    // ownership.
    void readListing(bool success, int command, const QString& message, const qv::JsonNode* node,
                     FileListingsRef& listings, bool& done);
    void showFailure(const QString& message);
    void showResult();
    void storeResult(bool pass);
    QString exportPathSetting() const;

    // Held by value, so the check does not depend on the caller's Location objects living on.
    Location mSource;
    Location mDestination;
    // Shared ownership keeps the transfer alive as long as the dialog, even if its other holders
    // let go.
    std::shared_ptr<monitor::Transfer> mTransfer;
    monitor::ManifestFilesRef mManifest;
    FileListingsRef mSourceListings;
    FileListingsRef mDestinationListings;
    FilesListRequest* mSourceRequest = nullptr;
    FilesListRequest* mDestinationRequest = nullptr;
    // Two flags, because the servers may answer in either order.
    bool mSourceDone = false;
    bool mDestinationDone = false;
    // Starts as false, so a check without a result does not read as Pass.
    bool mPass = false;

    FilesHashListModel* mModel = nullptr;
    IntegritySortProxyModel* mProxy = nullptr;
    QShortcut* mCopyShortcut = nullptr;
    zx::Throbber* mThrobber = nullptr;
    ScrollablePropertyWidget* mFrame = nullptr;

    QStackedWidget* mStack = nullptr;
    QLabel* mThrobberLabel = nullptr;
    QLabel* mMessage = nullptr;
    QLabel* mSrcLocationValue = nullptr;
    QLabel* mDstLocationValue = nullptr;
    QLabel* mTrfNameValue = nullptr;
    QLabel* mTrfIdValue = nullptr;
    QLabel* mTrfStartTimeValue = nullptr;
    QLabel* mTrfCompleteTimeValue = nullptr;
    QLabel* mItgCheckTimeValue = nullptr;
    QLabel* mItgCheckResultValue = nullptr;
    QTreeView* mResultView = nullptr;
    QWidget* mWarningWidget = nullptr;
    QLabel* mWarningIcon = nullptr;
    QPushButton* mExportButton = nullptr;
    QPushButton* mCloseButton = nullptr;
};
