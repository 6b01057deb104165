#pragma once

#include "core/common/connection.h"
#include "core/locations/location.h"
#include "core/links/linkrequestwait.h"
#include "core/values/filesdata.h"
#include "core/values/statusmessage.h"
#include "ui/sendreceive/createtransferfromlinkdialog.h"

#include <QAnyStringView>
#include <QList>
#include <QWidget>

#include <memory>

namespace Ui {
class SendReceiveWidget;
}
class LocationPanel;
class QAction;
class QMenu;
class QSplitter;

// The send and receive page: a header row (transfer preview switch, pending items, diagnosis)
// above two Location panels side by side in a splitter.
class SendReceiveWidget : public QWidget {
    Q_OBJECT
public:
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

    // A connect or shared-folder link adds its Location, or selects the one that matches it.
    bool connectFromLink(const CreateTransferFromLinkDialog::Result& result);
    // Starting downloads needs the transfer start, which is not built yet: they say so and
    // queue nothing.
    bool startDownloadFromLink(const CreateTransferFromLinkDialog::Result& result);
    bool downloadSharedFiles();

    LocationPanel* leftPanel() const { return mLeftPanel; }
    LocationPanel* rightPanel() const { return mRightPanel; }
    QSplitter* splitter() const { return mSplitter; }
    QMenu* testMenu() const { return mTestMenu; }
    bool startImmediately() const { return mStartImmediately; }
    // The settings dialog's switch; the header's check box follows.
    void setStartImmediately(bool on);
    int pendingCount() const { return mPendingCount; }
    // How long a link creation waits for its server.
    void setLinkWaitLimit(int ms) { mLinkWaitLimitMs = ms; }

signals:
    void sharedLinkCreated();
    // Declared for the navigation bar, which forwards it; this page never emits it.
    void uploadToSharedPath();
    void locationConnectionChanged(Connection connection, Location::ID id);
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
    void connectPanelSharing(LocationPanel* panel);
    void onLocationChanged();
    void onLocationConnectionChanged(Connection connection, const Location::ID& id);
    void onSelectPanelLocation(int pos, const Location::ID& id, int mode, bool newLocation);
    void updatePendingCount();
    void showTestTransferMenu();
    void reportNotBuilt(const QString& what);
    // Sharing and automation from a panel's selection.
    void onDownloadLinkRequested(LocationPanel* panel, const Location::ID& id, const QList<FilesData>& paths,
                                 const QString& logicalRootPath, const QString& actualAddress,
                                 const QString& expectedAddress, const QString& preferredAddress);
    void onUploadLinkRequested(LocationPanel* panel, const Location::ID& id, const QString& path,
                               const QString& actualAddress, const QString& expectedAddress,
                               const QString& preferredAddress, int apiVersion);
    void onWatchfolderAutomationRequested();
    void reportLinkOutcome(LocationPanel* panel, int outcome, const QString& text, bool mayExist);
    void reportDownloadsUnavailable();

    std::unique_ptr<Ui::SendReceiveWidget> ui;
    LocationPanel* mLeftPanel = nullptr;
    LocationPanel* mRightPanel = nullptr;
    QSplitter* mSplitter = nullptr;
    QMenu* mTestMenu = nullptr;
    QAction* mTestLeftToRight = nullptr;
    QAction* mTestRightToLeft = nullptr;
    bool mStartImmediately = false;
    bool mKeepPending = false;
    int mPendingCount = 0;
    int mLinkWaitLimitMs = LinkRequestWait::kDefaultLimitMs;
};
