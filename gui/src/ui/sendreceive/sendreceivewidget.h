#pragma once

#include "core/common/connection.h"
#include "core/locations/location.h"
#include "core/monitor/transfer.h"
#include "core/transfers/transferresender.h"
#include "core/values/filesdata.h"
#include "core/values/statusmessage.h"
#include "core/values/watchfolderentry.h"

#include <boost/filesystem/path.hpp>

#include <QAnyStringView>
#include <QList>
#include <QWidget>

#include <memory>

namespace Ui {
class SendReceiveWidget;
}
class DropStarts;
class LocationPanel;
class QSplitter;
class QToolButton;
class SendReceiveLinks;
class TestTransfers;
class TransferStarts;
class WatchFolderLegs;

// The send and receive page: a header row (transfer preview switch, pending items, diagnosis)
// above two Location panels side by side in a splitter. A drop from one panel onto a folder of
// the other becomes a queued transfer start; the page then follows the transfer through the
// monitor until it arrived (or ended, for entries kept until then). Each of these jobs has a
// class of its own; the page lays them out and wires them to the panels and the monitor.
class SendReceiveWidget : public QWidget, public TransferResender {
    Q_OBJECT
public:
    enum class Build { Whole, InParts };

    // A page built in parts lacks its panels, its jobs and its connections until makeLeftPanel,
    // makeRightPanel and then completeBuild are called, each taking a turn of its own.
    explicit SendReceiveWidget(QWidget* parent = nullptr, Build build = Build::Whole);
    ~SendReceiveWidget() override;
    void makeLeftPanel();
    void makeRightPanel();
    void completeBuild();

    // Splitter, both panels and the start-immediately switch from the default settings store.
    void readSettings();
    // The Locations shown in the left and the right panel, each once, left first.
    QList<Location::ID> panelLocations() const;
    // Refreshes the browser of each panel that shows the Location (or, with includeLocal, the
    // Local Location).
    void refreshLocationViews(const Location::ID& id, bool includeLocal);
    static QAnyStringView startTransferImmediatelyKey();

    TransferStarts* starts() const { return mStarts; }
    DropStarts* drops() const { return mDrops; }
    TestTransfers* testTransfers() const { return mTestTransfers; }
    SendReceiveLinks* links() const { return mLinks; }
    WatchFolderLegs* watchLegs() const { return mWatchLegs; }

    LocationPanel* leftPanel() const { return mLeftPanel; }
    LocationPanel* rightPanel() const { return mRightPanel; }
    QSplitter* splitter() const { return mSplitter; }
    QToolButton* queueButton() const;
    bool startImmediately() const;
    // The settings dialog's switch; the header's check box follows.
    void setStartImmediately(bool on);

    // A drop of items onto a folder of the receiving panel, from the Location of the other one.
    void startTransfer(LocationPanel* receivingPanel, const Location::ID& source, const Location::ID& destination,
                       const QList<FilesData>& items, const boost::filesystem::path& destinationFolder,
                       Qt::KeyboardModifiers modifiers);
    // The same files again, over the finished transfer's manifest (the transfers page's re-send).
    void resendTransfer(const std::shared_ptr<monitor::Transfer>& transfer) override;
    // Asks for a download link and queues its download.
    bool downloadSharedFiles() override;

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
    void setupSplitter();
    void setupJobs();
    void connectSignals();
    void connectJobs();
    void connectPanel(LocationPanel* panel, LocationPanel* other);
    void connectMonitor();
    void connectScheduler();
    void onLocationChanged();
    void onLocationConnectionChanged(Connection connection, const Location::ID& id);
    void onSelectPanelLocation(int pos, const Location::ID& id, int mode, bool newLocation);

    std::unique_ptr<Ui::SendReceiveWidget> ui;
    LocationPanel* mLeftPanel = nullptr;
    LocationPanel* mRightPanel = nullptr;
    QSplitter* mSplitter = nullptr;
    TransferStarts* mStarts = nullptr;
    DropStarts* mDrops = nullptr;
    TestTransfers* mTestTransfers = nullptr;
    SendReceiveLinks* mLinks = nullptr;
    WatchFolderLegs* mWatchLegs = nullptr;
};
