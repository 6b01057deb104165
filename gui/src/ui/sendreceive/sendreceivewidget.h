#pragma once

#include "core/common/connection.h"
#include "core/locations/location.h"
#include "core/monitor/transfer.h"
#include "core/sendreceive/transferrequestparams.h"
#include "core/transfers/transferresender.h"
#include "core/links/linkrequestwait.h"
#include "core/values/filesdata.h"
#include "core/values/statusmessage.h"
#include "core/values/watchfolderentry.h"
#include "ui/sendreceive/createtransferfromlinkdialog.h"
#include "ui/sendreceive/testtransferstartdialog.h"

#include "apiclient/RemotePath.h"

#include <boost/filesystem/path.hpp>

#include <QAnyStringView>
#include <QList>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

namespace Ui {
class SendReceiveWidget;
}
class LocationPanel;
class QAction;
class QMenu;
class QSplitter;
class QToolButton;
class ServerFileJobs;
class TestTransferMenu;
class TransferQueueReports;
class TransferStartQueue;

// The send and receive page: a header row (transfer preview switch, pending items, diagnosis)
// above two Location panels side by side in a splitter. A drop from one panel onto a folder of
// the other becomes a queued transfer start; the page then follows the transfer through the
// monitor until it arrived (or ended, for entries kept until then).
class SendReceiveWidget : public QWidget, public TransferResender {
    Q_OBJECT
public:
    using TransferRequestParams = ::TransferRequestParams;
    using TransferId = zx::velmorant::TransferId;

    explicit SendReceiveWidget(QWidget* parent = nullptr);
    ~SendReceiveWidget() override;

    // Splitter, both panels and the start-immediately switch from the default settings store.
    void readSettings();
    // The Locations shown in the left and the right panel, each once, left first.
    QList<Location::ID> panelLocations() const;
    // Refreshes the browser of each panel that shows the Location (or, with includeLocal, the
    // Local Location).
    void refreshLocationViews(const Location::ID& id, bool includeLocal);
    static QAnyStringView startTransferImmediatelyKey();

    // A connect or shared-folder link adds its Location, or selects the one that matches it
    // (asking first when an open link brings another passphrase).
    bool connectFromLink(const CreateTransferFromLinkDialog::Result& result);
    // Queues the download a link dialog's result describes into the Local Location, once the
    // user has confirmed the link server's identity; true when a start was queued.
    bool startDownloadFromLink(const CreateTransferFromLinkDialog::Result& result);
    // Asks for a download link and queues its download.
    bool downloadSharedFiles() override;

    // The diagnosis menu and test transfers.
    void updateTestTransferAction(QAction* action, bool leftToRight, LocationPanel* sendingPanel,
                                  LocationPanel* receivingPanel);
    void showTestTransferMenu();
    void startTestTransfer(LocationPanel* sendingPanel, LocationPanel* receivingPanel,
                           const zx::velmorant::RemotePath& receivingFolder);
    TestTransferMenu* testTransferMenu() const { return mTestTransferMenu; }
    // The file commands of test transfers still running (creation, removal).
    ServerFileJobs* fileJobs() const { return mFileJobs; }

    LocationPanel* leftPanel() const { return mLeftPanel; }
    LocationPanel* rightPanel() const { return mRightPanel; }
    QSplitter* splitter() const { return mSplitter; }
    QMenu* testMenu() const;
    bool startImmediately() const { return mStartImmediately; }
    // The settings dialog's switch; the header's check box follows.
    void setStartImmediately(bool on);
    int pendingCount() const { return mPendingCount; }
    // How long a link creation waits for its server.
    void setLinkWaitLimit(int ms) { mLinkWaitLimitMs = ms; }

    // A drop of items onto a folder of the receiving panel, from the Location of the other one.
    void startTransfer(LocationPanel* receivingPanel, const Location::ID& source, const Location::ID& destination,
                       const QList<FilesData>& items, const boost::filesystem::path& destinationFolder,
                       Qt::KeyboardModifiers modifiers);
    // The same files again, over the finished transfer's manifest (the transfers page's re-send).
    void resendTransfer(const std::shared_ptr<monitor::Transfer>& transfer) override;
    // Puts a prepared entry with its request on the start queue; every kind of start comes here.
    // warnDuplicates relays the request's warning about names that differ only in case.
    void enqueueStart(const TransferRequestParamsPtr& entry, bool warnDuplicates);
    void decreasePendingCount(int n);

    // Following started transfers (the monitor's signals arrive here).
    void onTransferArrival(const TransferId& id);
    void beginQueueReport(const TransferId& id, const QString& name);
    bool reportQueuePosition(const TransferId& id, const QString& name);
    void updateQueueReports();
    void onTransferFinished(const TransferId& id, monitor::Status status, const Location::ID& sendLocationId,
                            const Location::ID& recvLocationId);
    void onStartTimeout(const TransferId& id);
    // A watch folder's sync pass asks for a transfer; it is queued like any other start.
    void requestWatchFolderTransfer(const Location::ID& sender, const Location::ID& receiver, const QString& srcFolder,
                                    const QString& dstFolder, const zx::velmorant::FileDestMappingRef& mappings,
                                    const WatchFolderEntryPtr& watchEntry, const QString& pendingSnapshotJson,
                                    bool snapshotForWatchFolder);
    // The monitor's reports on a leg's transfer.
    void onWatchFolderLegSuspended(const TransferId& id);
    void onWatchFolderLegResumed(const TransferId& id);
    void onWatchFolderLegStopped(const TransferId& id, monitor::Status status);
    void reopenPendingTransfer();

    TransferStartQueue* startQueue() const { return mStartQueue; }
    TransferQueueReports* queueReports() const { return mQueueReports; }
    const std::map<std::string, TransferRequestParamsPtr>& startedTransfers() const { return mStartedTransfers; }
    const TransferRequestParamsPtr& currentParams() const { return mCurrentParams; }
    // The entry whose items wait in a panel, kept apart from the latest start: of the panel the
    // pending button reopens, or of the given panel.
    TransferRequestParamsPtr pendingParams() const { return pendingOf(mPendingButtonPanel); }
    TransferRequestParamsPtr pendingOf(const LocationPanel* panel) const;
    bool keepPending() const { return !mPending.empty(); }
    QToolButton* queueButton() const;

signals:
    void sharedLinkCreated();
    // Declared for the navigation bar, which forwards it; this page never emits it.
    void uploadToSharedPath();
    void locationConnectionChanged(Connection connection, Location::ID id);
    void watchfolderTransferFinished(WatchFolderEntryPtr watchFolderEntry, monitor::Status status);
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

private:
    void setupForm();
    void setupPanels();
    void setupTestMenu();
    void connectSignals();
    void connectPanel(LocationPanel* panel);
    void connectMonitor();
    void connectScheduler();
    WatchFolderLeg* startedLeg(const TransferId& id);
    void onLeftPanelPathsDropped(const QList<FilesData>& paths, const QString& logicalRootPath,
                                 Qt::KeyboardModifiers modifiers);
    void onRightPanelPathsDropped(const QList<FilesData>& paths, const QString& logicalRootPath,
                                  Qt::KeyboardModifiers modifiers);
    void onPanelPathsDropped(LocationPanel* receivingPanel, LocationPanel* sendingPanel, const QList<FilesData>& paths,
                             const QString& logicalRootPath, Qt::KeyboardModifiers modifiers);
    void keepItemsPending(LocationPanel* receivingPanel, const TransferRequestParamsPtr& options,
                          const QList<FilesData>& items);
    void cancelPending(LocationPanel* receivingPanel);
    // Ends the keeping of one panel's items; the pending button turns to the other panel's.
    void dropPending(const LocationPanel* panel);
    // The button shows the queued items plus every kept one, and is live while any are kept.
    void showPendingButton();
    void onRequestStarted(const TransferRequestParamsPtr& entry);
    void onRequestCompleted(const TransferRequestParamsPtr& entry, int code);
    void onStartSucceeded(const TransferRequestParamsPtr& entry, const std::string& transferId);
    void onStartFailed(const TransferRequestParamsPtr& entry, int code);
    void handOverToMonitor(const TransferRequestParamsPtr& entry, const std::string& transferId);
    void completeWatchLeg(TransferRequestParams& entry, monitor::Status status, const Location::ID& sendLocationId);
    void removeTestFiles(const TransferRequestParams& entry, bool onReceiver);
    void finishTestTransfer(const TransferId& id, const TransferRequestParamsPtr& entry);
    void cleanUpCancelledTests();
    bool askToReplacePassphrase(const Location& listed);
    QWidget* dialogParent();
    void showPendingCount(int count, bool enabled);
    void connectPanelSharing(LocationPanel* panel);
    void onLocationChanged();
    void onLocationConnectionChanged(Connection connection, const Location::ID& id);
    void onSelectPanelLocation(int pos, const Location::ID& id, int mode, bool newLocation);
    void updatePendingCount();
    // Sharing and automation from a panel's selection.
    void onDownloadLinkRequested(LocationPanel* panel, const Location::ID& id, const QList<FilesData>& paths,
                                 const QString& logicalRootPath, const QString& actualAddress,
                                 const QString& expectedAddress, const QString& preferredAddress);
    void onUploadLinkRequested(LocationPanel* panel, const Location::ID& id, const QString& path,
                               const QString& actualAddress, const QString& expectedAddress,
                               const QString& preferredAddress, int apiVersion);
    void onWatchfolderAutomationRequested(LocationPanel* panel, bool optional, const Location::ID& id,
                                          const QString& path);
    void reportLinkOutcome(LocationPanel* panel, int outcome, const QString& text, bool mayExist);

    std::unique_ptr<Ui::SendReceiveWidget> ui;
    LocationPanel* mLeftPanel = nullptr;
    LocationPanel* mRightPanel = nullptr;
    QSplitter* mSplitter = nullptr;
    TestTransferMenu* mTestTransferMenu = nullptr;
    ServerFileJobs* mFileJobs = nullptr;
    TransferRequestParamsPtr mCurrentParams;
    // Items kept for more drops, per receiving panel: each panel keeps its own until it starts
    // or discards them.
    std::map<const LocationPanel*, TransferRequestParamsPtr> mPending;
    // The panel whose kept items the pending button reopens: the one that kept items last.
    const LocationPanel* mPendingButtonPanel = nullptr;
    TransferStartQueue* mStartQueue = nullptr;
    std::map<std::string, TransferRequestParamsPtr> mStartedTransfers;
    TransferQueueReports* mQueueReports = nullptr;
    bool mStartImmediately = false;
    int mPendingCount = 0;
    int mLinkWaitLimitMs = LinkRequestWait::kDefaultLimitMs;
};
