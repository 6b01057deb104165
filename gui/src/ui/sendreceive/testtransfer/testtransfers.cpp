/*
 * Runs a test transfer from menu click to cleanup. A menu action passes the two panels, in sending
 * order, to startTestTransfer, which asks for the parameters in a dialog, builds a transfer entry
 * and hands it to the start queue, after creating the source file first if the test reads one. The
 * queue's reports come back through onStartFailed and onTransferEnded, which remove the files
 * again; cleanUpCancelledTests feeds cancelled tests into the same path. Creation and removal both
 * go through mFileJobs and answer later in callbacks, so those capture values instead of
 * references to locals.
 */
#include "ui/sendreceive/testtransfer/testtransfers.h"

#include "core/browser/tree/filebrowsermodel.h"
#include "core/browser/connection/apiselectionmodel.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/sendreceive/serverfilejobs.h"
#include "core/sendreceive/testfilejobs.h"
#include "core/sendreceive/testtransferitem.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/sendreceive/start/transferstarts.h"
#include "ui/sendreceive/testtransfer/testtransfermenu.h"
#include "ui/sendreceive/testtransfer/testtransferstartdialog.h"
#include "widgets/src/application.h"

#include <QMainWindow>

#include "ui_testtransferstartdialog.h"

#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <vector>

TestTransfers::TestTransfers(TransferStarts* starts, LocationPanel* left, LocationPanel* right,
                             QToolButton* diagnosisButton, QWidget* page)
    : QObject(page)
    , mStarts(starts)
    , mLeft(left)
    , mRight(right)
    , mDiagnosisButton(diagnosisButton)
    , mPage(page)
    , mMenu(new TestTransferMenu(page))
    , mFileJobs(new ServerFileJobs(this))
{
    // The lambda reads the receiving folder when the action is triggered, so it is the folder
    // shown at that moment and not the one shown at construction.
    connect(mMenu->action(true), &QAction::triggered, this,
            [this] { startTestTransfer(mLeft, mRight, TestTransferMenu::panelFolder(mRight)); });
    connect(mMenu->action(false), &QAction::triggered, this,
            [this] { startTestTransfer(mRight, mLeft, TestTransferMenu::panelFolder(mLeft)); });
}

QMenu* TestTransfers::testMenu() const
{
    return mMenu->menu();
}

// The page's own window stands in when the application has no main window, so the dialog still
// gets a parent.
QWidget* TestTransfers::dialogParent()
{
    QWidget* main = zx::Application::mainWindow();
    return main ? main : mPage->window();
}

// Both actions are updated before the popup opens. The panels go in as sender, then receiver, so
// the right-to-left action gets them in reverse.
void TestTransfers::showMenu()
{
    mMenu->updateAction(mMenu->action(true), true, mLeft, mRight);
    mMenu->updateAction(mMenu->action(false), false, mRight, mLeft);
    testMenu()->popup(mDiagnosisButton->mapToGlobal(QPoint(0, mDiagnosisButton->height())));
}

// Returns without starting anything if there is no location model, if either panel's location is
// not in it, or if the dialog is not accepted.
void TestTransfers::startTestTransfer(LocationPanel* sendingPanel, LocationPanel* receivingPanel,
                                      const zx::velmorant::RemotePath& receivingFolder)
{
    const LocationModel* model = LocationModel::sSingleton;
    const Location* sendFound =
        model ? model->findById(sendingPanel->locationSelector()->currentLocationId()) : nullptr;
    const Location* recvFound =
        model ? model->findById(receivingPanel->locationSelector()->currentLocationId()) : nullptr;
    if (!sendFound || !recvFound)
        return;
    // Copies: the model may change while the dialog runs.
    Location sending = *sendFound;
    Location receiving = *recvFound;
    TestTransferStartDialog::Params params;
    bool swapped = false;
    {
        // The block limits how long the dimmer and the dialog live: both are gone before the test
        // starts, and also on the early return. What is needed later is copied out to params and
        // swapped.
        ModalDimmer dimmer;
        TestTransferStartDialog dialog(sendingPanel->registry()->selectedApi(), receivingPanel->registry()->selectedApi(),
                                       &sending, &receiving, TestTransferMenu::panelFolder(sendingPanel),
                                       receivingFolder, dialogParent());
        // Swapping turns the receiver into the sender, so the button needs the receiver's server
        // to have at least kTestTransferApiVersion. Without a browser model it stays disabled.
        const FileBrowserModel* receiverBrowser = receivingPanel->browser()->fileBrowserModel();
        dialog.ui->swapButton->setEnabled(receiverBrowser && receiverBrowser->apiVersion() >= kTestTransferApiVersion);
        if (dialog.exec() != QDialog::Accepted)
            return;
        params = dialog.params();
        swapped = dialog.swapped();
    }
    // After a swap, params.source points at the local receiving and params.destination at sending.
    // Both locals outlive the dialog, so the pointers are still valid here.
    const Location sender = *params.source;
    const Location recipient = *params.destination;
    // The item carries both ends of the test: removeTestFiles later uses its path on the sender
    // and its logicalPath on the receiver.
    const FilesData item =
        makeTestItem(params.sourcePath, params.destinationPath, testFileName(params.size), params.size);
    const boost::filesystem::path destinationFolder(params.destinationPath.genericString());
    // The panels in the direction of the test; the flags stay those of the panel named as sender.
    auto entry = std::make_shared<TransferRequestParams>(
        swapped ? receivingPanel : sendingPanel, swapped ? sendingPanel : receivingPanel, params.sourceApi,
        params.destinationApi, sender.mId, recipient.mId, QList<FilesData>{item}, destinationFolder, true,
        int(sending.mTransferFlags));
    // The name has to be set before the next line, which passes it on to the request.
    entry->requestName = tr("Test transfer");
    entry->request = makeStartTransferRequest(sender, entry->requestName);
    entry->request->setTestTransfer(sender.mId, recipient.mId, {item}, destinationFolder, params.flags,
                                    testTransferUserData(item, params.flags, sender.mName, params.destinationPath,
                                                         recipient.mName));
    // With reading off no source file is needed, so the entry starts at once.
    if (!(params.flags & kTestReads)) {
        mStarts->startCurrent(entry, false);
        return;
    }
    // The file is made on a connection of its own: a large one may take the server a while.
    const QString folder = QString::fromStdString(params.sourcePath.string());
    // The callback runs after this function may have returned, so it holds the entry by shared
    // pointer and the folder and server name as copies. If made is 0, the user gets a warning and
    // the entry is never started; otherwise the transfer starts only now, with its file in place.
    mFileJobs->run(sender, "Test file", createTestFileJob(item.path.generic_string(), item.size), 0,
                   [this, entry, folder, name = sender.mName](int made, const std::string& failure) {
                       if (!made) {
                           emit statusWarning(StatusMessage(tr("Cannot create the test file in \"%1\" on \"%2\": %3")
                                                                .arg(folder, name, QString::fromStdString(failure))));
                           return;
                       }
                       mStarts->startCurrent(entry, false);
                   });
}

// A test that did not start has at most left the file on the sender, so the receiver is not
// contacted.
void TestTransfers::onStartFailed(const TransferRequestParamsPtr& entry)
{
    if (entry->isTestTransfer())
        removeTestFiles(*entry, false);
}

// Generated test files go on every end, not only after success: they can be large.
void TestTransfers::onTransferEnded(const TransferId&, const TransferRequestParamsPtr& entry)
{
    if (!entry->isTestTransfer())
        return;
    removeTestFiles(*entry, false);
    removeTestFiles(*entry, true);
}

// Goes through the started entries and ends those tests whose monitor record says cancelled. Does
// nothing while there is no monitor.
void TestTransfers::cleanUpCancelledTests()
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor)
        return;
    // Matches are collected first and handled in a second loop, so started() is not being iterated
    // while forget drops entries from the queue.
    std::vector<std::pair<TransferId, TransferRequestParamsPtr>> cancelled;
    for (const auto& [id, entry] : mStarts->started()) {
        if (!entry->isTestTransfer())
            continue;
        const std::shared_ptr<monitor::Transfer> record = monitor->transfer(id);
        // An entry without a record, or whose record has no transfer id yet, is left for a later
        // call.
        if (record && !record->transferId.empty() && record->status == monitor::Canceled)
            cancelled.emplace_back(id, entry);
    }
    for (const auto& [id, entry] : cancelled) {
        onTransferEnded(id, entry);
        mStarts->forget(id);
    }
}

// Looks the location up again by its id, since the entry stores no Location. If it has been
// deleted in the meantime, nothing is removed on that server.
void TestTransfers::removeTestFiles(const TransferRequestParams& entry, bool onReceiver)
{
    const LocationModel* model = LocationModel::sSingleton;
    const Location* found = model ? model->findById(onReceiver ? entry.recvLocationId : entry.sendLocationId) : nullptr;
    if (!found)
        return;
    // Each removal on a connection of its own, off the GUI thread; a file that cannot be removed
    // stays. The sending panel shows the folder again once its file is gone.
    const QPointer<QObject> sendingPanel = entry.sendingPanel;
    // The id and the guarded panel pointer are copied for the callback, because entry is a
    // reference that may be gone when the removal answers.
    const Location::ID sendId = entry.sendLocationId;
    for (const FilesData& item : entry.files) {
        const boost::filesystem::path& path = onReceiver ? item.logicalPath : item.path;
        mFileJobs->run(*found, "Test file removal", removeTestFileJob(path.generic_string()), 0,
                       [onReceiver, sendingPanel, sendId](int, const std::string&) {
                           // The panel may have been destroyed by now, which makes the guarded
                           // pointer null, or may show another location. In both cases, and for
                           // removals on the receiver, there is nothing to refresh.
                           auto* panel = qobject_cast<LocationPanel*>(sendingPanel.data());
                           if (!onReceiver && panel && panel->locationSelector()->currentLocationId() == sendId)
                               panel->browser()->refresh();
                       });
    }
}
