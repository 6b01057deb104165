#include "ui/sendreceive/sendreceivewidget.h"

#include "core/browser/connection/apiselectionmodel.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/common/seam.h"
#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/watchfolders/syncfolderscheduler.h"
#include "arch/Logger.h"
#include "core/common/localserver.h"
#include "core/common/seam.h"
#include "core/locations/locationsui.h"
#include "core/sendreceive/serverfilejobs.h"
#include "core/sendreceive/startoutcome.h"
#include "core/sendreceive/testfilejobs.h"
#include "core/sendreceive/testtransferitem.h"
#include "core/sendreceive/starttransferfilesonebyonerequest.h"
#include "core/sendreceive/transferqueuereports.h"
#include "core/sendreceive/transferstartqueue.h"
#include "core/sendreceive/watchfolderautomationui.h"
#include "core/values/linkurl.h"
#include "core/values/privatestring.h"
#include "ui/links/createlinkflows.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/userquestions.h"
#include "ui/sendreceive/testtransfermenu.h"
#include "ui/sendreceive/transferstartdialog.h"
#include "arch/Secret.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"
#include "widgets/src/throbber.h"

#include "ui_sendreceivewidget.h"
#include "ui_testtransferstartdialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>

#include <algorithm>

namespace {

const char kStartImmediatelyKey[] = "sendReceive/startTransferImmediately";
constexpr int kStartTimeoutMs = 30000;

StatusMessage colouredMessage(const QString& text)
{
    StatusMessage message(text);
    message.hasOwnColour = true;
    message.colour = AppTheme::color("ui_3");
    return message;
}

std::shared_ptr<monitor::Transfer> monitoredTransfer(const std::string& id)
{
    return TransfersMonitor::sSingleton ? TransfersMonitor::sSingleton->transfer(id) : nullptr;
}

} // namespace

SendReceiveWidget::SendReceiveWidget(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SendReceiveWidget>())
{
    mStartQueue = new TransferStartQueue(this);
    mFileJobs = new ServerFileJobs(this);
    mQueueReports = new TransferQueueReports(monitoredTransfer, this);
    setupForm();
    setupPanels();
    setupTestMenu();
    connectSignals();
}

// The queue and the started entries go first: their requests are stopped by their deleters
// while the panels they point at still exist.
SendReceiveWidget::~SendReceiveWidget()
{
    delete mStartQueue;
    mStartedTransfers.clear();
    mCurrentParams.reset();
    mPending.clear();
}

QToolButton* SendReceiveWidget::queueButton() const
{
    return ui->queueButton;
}

void SendReceiveWidget::setupForm()
{
    ui->setupUi(this);
    AppTheme::applyStyleSheet(ui->headerFrame,
                              QStringLiteral("#headerFrame { padding: 0px; border: none; background-color: $UI_6; }"));
    setContentsMargins(0, 0, 0, 0);

    ui->diagnosisButton->setThemedIcon(tr("Diagnosis"), QStringLiteral(":/application/diagnostic"), 24);
    ui->diagnosisButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui->diagnosisButton->setToolTip(tr("Diagnosis"));

    ui->queueButton->setLabelAndIcon(tr("Pending item"), QStringLiteral(":/application/pending"));
    ui->queueButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ui->queueButton->setToolTip(tr("View pending files for transfer"));
    ui->queueButton->setEnabled(false);
}

void SendReceiveWidget::setupPanels()
{
    mLeftPanel = new LocationPanel(this);
    mRightPanel = new LocationPanel(this);
    mSplitter = new QSplitter(this);
    mSplitter->setContentsMargins(0, 0, 0, 0);
    mSplitter->setOrientation(Qt::Horizontal);
    mSplitter->addWidget(mLeftPanel->contentWidget());
    mSplitter->addWidget(mRightPanel->contentWidget());
    mSplitter->setChildrenCollapsible(false);
    ui->verticalLayout->addWidget(mSplitter);
}

void SendReceiveWidget::setupTestMenu()
{
    mTestTransferMenu = new TestTransferMenu(this);
}

QMenu* SendReceiveWidget::testMenu() const
{
    return mTestTransferMenu->menu();
}

void SendReceiveWidget::connectSignals()
{
    mLeftPanel->connectSignals();
    mRightPanel->connectSignals();
    connectPanel(mLeftPanel);
    connectPanel(mRightPanel);
    connect(ui->skipCheckBox, &QCheckBox::stateChanged, this,
            [this](int state) { mStartImmediately = state == Qt::Checked; });
    connect(ui->queueButton, &QToolButton::clicked, this, &SendReceiveWidget::reopenPendingTransfer);
    connect(ui->diagnosisButton, &QToolButton::clicked, this, &SendReceiveWidget::showTestTransferMenu);
    connect(mTestTransferMenu->action(true), &QAction::triggered, this, [this] {
        startTestTransfer(mLeftPanel, mRightPanel, TestTransferMenu::panelFolder(mRightPanel));
    });
    connect(mTestTransferMenu->action(false), &QAction::triggered, this, [this] {
        startTestTransfer(mRightPanel, mLeftPanel, TestTransferMenu::panelFolder(mLeftPanel));
    });
    connectMonitor();
    connectScheduler();
    if (LocationModel* model = LocationModel::sSingleton)
        connect(model, &LocationModel::selectPanelLocation, this, &SendReceiveWidget::onSelectPanelLocation);
    connect(mStartQueue, &TransferStartQueue::requestStarted, this, &SendReceiveWidget::onRequestStarted);
    connect(mStartQueue, &TransferStartQueue::requestCompleted, this, &SendReceiveWidget::onRequestCompleted);
    connect(mQueueReports, &TransferQueueReports::statusMessage, this, &SendReceiveWidget::statusMessage);

    StatusHub::relay(this);
}

void SendReceiveWidget::connectMonitor()
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor)
        return;
    connect(monitor, &TransfersMonitor::newPendingTransferArrival, this, &SendReceiveWidget::onTransferArrival);
    connect(monitor, &TransfersMonitor::newTransferArrival, this,
            [this](const TransferId& id) { onTransferArrival(id); });
    connect(monitor, &TransfersMonitor::transfersUpdate, this, &SendReceiveWidget::updateQueueReports);
    connect(monitor, &TransfersMonitor::transfersUpdate, this, &SendReceiveWidget::cleanUpCancelledTests);
    connect(monitor, &TransfersMonitor::transferFinished, this, &SendReceiveWidget::onTransferFinished);
    connect(monitor, &TransfersMonitor::transferSuspended, this, &SendReceiveWidget::onWatchFolderLegSuspended);
    connect(monitor, &TransfersMonitor::transferResumed, this, &SendReceiveWidget::onWatchFolderLegResumed);
    connect(monitor, &TransfersMonitor::transferCanceled, this, &SendReceiveWidget::onWatchFolderLegStopped);
    connect(monitor, &TransfersMonitor::transferDeleted, this, &SendReceiveWidget::onWatchFolderLegStopped);
}

void SendReceiveWidget::connectScheduler()
{
    // Queued: the scheduler asks from its own thread.
    if (SyncFolderScheduler* scheduler = SyncFolderScheduler::sSingleton)
        connect(scheduler, &SyncFolderScheduler::watchFolderSyncStart, this,
                &SendReceiveWidget::requestWatchFolderTransfer, Qt::QueuedConnection);
}

void SendReceiveWidget::connectPanel(LocationPanel* panel)
{
    if (panel == mLeftPanel)
        connect(panel, &LocationPanel::pathsDropped, this, &SendReceiveWidget::onLeftPanelPathsDropped);
    else
        connect(panel, &LocationPanel::pathsDropped, this, &SendReceiveWidget::onRightPanelPathsDropped);
    connectPanelSharing(panel);
    connect(panel, &LocationPanel::locationSelectionChanged, this, &SendReceiveWidget::onLocationChanged);
    connect(panel, &LocationPanel::locationConnectionChanged, this, &SendReceiveWidget::onLocationConnectionChanged);
    // A panel asks for a test into one of its own folders: the other panel sends.
    connect(panel, &LocationPanel::testTransferRequested, this, [this, panel](const zx::velmorant::RemotePath& path) {
        startTestTransfer(panel == mLeftPanel ? mRightPanel : mLeftPanel, panel, path);
    });
}

void SendReceiveWidget::showTestTransferMenu()
{
    updateTestTransferAction(mTestTransferMenu->action(true), true, mLeftPanel, mRightPanel);
    updateTestTransferAction(mTestTransferMenu->action(false), false, mRightPanel, mLeftPanel);
    testMenu()->popup(ui->diagnosisButton->mapToGlobal(QPoint(0, ui->diagnosisButton->height())));
}

void SendReceiveWidget::updateTestTransferAction(QAction* action, bool leftToRight, LocationPanel* sendingPanel,
                                                 LocationPanel* receivingPanel)
{
    mTestTransferMenu->updateAction(action, leftToRight, sendingPanel, receivingPanel);
}

void SendReceiveWidget::readSettings()
{
    QSettings settings;
    if (settings.contains(QStringLiteral("panelSplitter")))
        mSplitter->restoreState(settings.value(QStringLiteral("panelSplitter")).toByteArray());
    mLeftPanel->restoreState(settings, QStringLiteral("left"));
    mRightPanel->restoreState(settings, QStringLiteral("right"));
    // The right panel invites to add a Location unless it came back to one of its own.
    const QString rememberedRight = settings.value(QStringLiteral("right.sendReceivePanel/currentLocation")).toString();
    const bool remembered =
        !rememberedRight.isEmpty() && mRightPanel->locationSelector()->currentText() == rememberedRight;
    const Location::ID right = mRightPanel->locationSelector()->currentLocationId();
    if (!remembered && (right.isNull() || Location::isLocalId(right)))
        mRightPanel->showEmptyPage();
    mStartImmediately = settings.value(QLatin1String(kStartImmediatelyKey), false).toBool();
    ui->skipCheckBox->setChecked(mStartImmediately);
}

void SendReceiveWidget::setStartImmediately(bool on)
{
    mStartImmediately = on;
    ui->skipCheckBox->setChecked(on);
}

QAnyStringView SendReceiveWidget::startTransferImmediatelyKey()
{
    return QAnyStringView(kStartImmediatelyKey);
}

QList<Location::ID> SendReceiveWidget::panelLocations() const
{
    QList<Location::ID> ids;
    for (const LocationPanel* panel : {mLeftPanel, mRightPanel}) {
        const Location::ID id = panel->locationSelector()->currentLocationId();
        if (!id.isNull() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

void SendReceiveWidget::refreshLocationViews(const Location::ID& id, bool includeLocal)
{
    for (LocationPanel* panel : {mLeftPanel, mRightPanel}) {
        const Location::ID shown = panel->locationSelector()->currentLocationId();
        if (shown == id || (includeLocal && Location::isLocalId(shown)))
            panel->browser()->refresh();
    }
}

void SendReceiveWidget::onLocationChanged()
{
    if (keepPending())
        emit statusMessage(colouredMessage(tr("Transfer location has been changed. Pending files cleared.")));
    mPending.clear();
    mPendingButtonPanel = nullptr;
    mLeftPanel->clearFiles();
    mRightPanel->clearFiles();
    updatePendingCount();
}

void SendReceiveWidget::updatePendingCount()
{
    mPendingCount = 0;
    for (const TransferRequestParamsPtr& entry : mStartQueue->entries())
        mPendingCount += entry->itemCount();
    showPendingCount(mPendingCount, false);
}

void SendReceiveWidget::showPendingCount(int count, bool enabled)
{
    ui->queueButton->setCount(count);
    ui->queueButton->setEnabled(enabled);
}

void SendReceiveWidget::onLocationConnectionChanged(Connection connection, const Location::ID& id)
{
    if (mLeftPanel->locationSelector()->currentLocationId() == id
        || mRightPanel->locationSelector()->currentLocationId() == id)
        onLocationChanged();
    emit locationConnectionChanged(connection, id);
}

void SendReceiveWidget::onSelectPanelLocation(int pos, const Location::ID& id, int mode, bool newLocation)
{
    LocationPanel* panel = pos == 0 ? mLeftPanel : mRightPanel;
    panel->setNewLocationPending(newLocation);
    panel->locationSelector()->setCurrentLocationId(id);
    if (mode == 1)
        panel->checkConnection(id, true);
}

// Links

QWidget* SendReceiveWidget::dialogParent()
{
    QWidget* main = zx::Application::mainWindow();
    return main ? main : window();
}

bool SendReceiveWidget::connectFromLink(const CreateTransferFromLinkDialog::Result& result)
{
    LocationModel* model = LocationModel::sSingleton;
    if (result.exec != 1 || !model)
        return false;
    const QUrl& link = result.link;
    const bool openLink = isLinkUrl(link, LinkAction::Open, 0);
    const bool connectLink = link.isValid() && link.scheme() == QLatin1String("velmorant")
        && linkAction(link) == LinkAction::Connect;
    if (!openLink && !connectLink)
        return false;
    // A connect link may carry its password itself; the dialog's passphrase goes first.
    QByteArray passphrase = result.passphrase;
    if (passphrase.isEmpty()) {
        QString inLink = link.password(QUrl::FullyDecoded);
        passphrase = inLink.isEmpty() ? QByteArray() : PrivateString::encryptQString(inLink);
        inLink.fill(QChar(0));
    }
    Location location;
    if (!Location::fromLinkUrl(link, passphrase, location))
        return false;
    const Location* listed = model->findMatching(location);
    if (!listed)
        return model->addLocationFromLink(location, false);
    const Location matching = *listed;
    if (openLink) {
        const bool same = PrivateString::equal(matching.mLogin.password(), passphrase);
        if (!same && !askToReplacePassphrase(matching)) {
            if (!model->editLocation(matching.mId))
                return false;
        } else if (!same) {
            const LoginCredentials& old = matching.mLogin;
            const LoginCredentials replaced(old.tokenAuth(), old.user(), old.tokenSession(), passphrase);
            model->setData(model->indexById(matching.mId, LocationModel::LoginColumn),
                           QVariant::fromValue(replaced), Qt::EditRole);
        }
    }
    const Location* current = model->findById(matching.mId);
    return model->addLocationFromLink(current ? *current : matching, true);
}

// True for "Replace"; any other answer edits the Location instead.
bool SendReceiveWidget::askToReplacePassphrase(const Location&)
{
    ModalDimmer dimmer;
    MessageDialog question(tr("Location Passphrase Exists"),
                           tr("<p>This location already exists and the passphrase you entered is different from the "
                              "existing one.</p><p>Would you like to replace the old passphrase?</p>"),
                           this);
    question.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    question.mFrame->mBanner->updateStyle(false);
    question.setButtonText(QDialogButtonBox::Yes, tr("Replace"));
    question.setButtonText(QDialogButtonBox::No, tr("Edit location..."));
    UserQuestions* questions = Seam<UserQuestions>::get();
    return questions && questions->ask(question) == 1;
}

bool SendReceiveWidget::startDownloadFromLink(const CreateTransferFromLinkDialog::Result& result)
{
    LocationModel* model = LocationModel::sSingleton;
    if (result.exec != 1 || !model || !isLinkUrl(result.link, LinkAction::Download, 0))
        return false;
    Location location;
    if (!Location::fromLinkUrl(result.link, result.passphrase, location))
        return false;
    // A stranger's server: the user confirms what it presents, and that identity is pinned,
    // before its token and passphrase go out.
    LocationsUi* locations = Seam<LocationsUi>::get();
    if (!locations || !locations->confirmLinkIdentity(location))
        return false;
    if (model->findById(location.mId))
        return false;
    model->addTemporaryLocation(location);

    const auto named = result.metadata.find("name");
    const QString name = named != result.metadata.end() ? named->second : location.mName;
    const boost::filesystem::path target = pathFromText(result.targetFolder);
    auto entry = std::make_shared<TransferRequestParams>(
        nullptr, nullptr, nullptr, LocalServer::sSingleton ? LocalServer::sSingleton->connection() : nullptr,
        location.mId, Location::sLocalId, QList<FilesData>{FilesData()}, target, false,
        int(location.mTransferFlags));
    entry->requestName = name;
    entry->request = makeStartTransferRequest(location, name);
    entry->request->setDownloadFromLink(location.mId, Location::sLocalId, target, result.metadata);
    mCurrentParams = entry;
    enqueueStart(entry, false);
    return true;
}

bool SendReceiveWidget::downloadSharedFiles()
{
    CreateTransferFromLinkDialog::Result result;
    {
        ModalDimmer dimmer;
        result = CreateTransferFromLinkDialog::getLink(CreateTransferFromLinkDialog::DownloadLink, dialogParent());
    }
    return startDownloadFromLink(result);
}

// Test transfers

void SendReceiveWidget::startTestTransfer(LocationPanel* sendingPanel, LocationPanel* receivingPanel,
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
        ModalDimmer dimmer;
        TestTransferStartDialog dialog(sendingPanel->registry()->selectedApi(), receivingPanel->registry()->selectedApi(),
                                       &sending, &receiving, TestTransferMenu::panelFolder(sendingPanel),
                                       receivingFolder, dialogParent());
        const FileBrowserModel* receiverBrowser = receivingPanel->browser()->fileBrowserModel();
        dialog.ui->swapButton->setEnabled(receiverBrowser && receiverBrowser->apiVersion() >= kTestTransferApiVersion);
        if (dialog.exec() != QDialog::Accepted)
            return;
        params = dialog.params();
        swapped = dialog.swapped();
    }
    const Location sender = *params.source;
    const Location recipient = *params.destination;
    const FilesData item =
        makeTestItem(params.sourcePath, params.destinationPath, testFileName(params.size), params.size);
    const boost::filesystem::path destinationFolder(params.destinationPath.genericString());
    // The panels in the direction of the test; the flags stay those of the panel named as sender.
    auto entry = std::make_shared<TransferRequestParams>(
        swapped ? receivingPanel : sendingPanel, swapped ? sendingPanel : receivingPanel, params.sourceApi,
        params.destinationApi, sender.mId, recipient.mId, QList<FilesData>{item}, destinationFolder, true,
        int(sending.mTransferFlags));
    entry->requestName = tr("Test transfer");
    entry->request = makeStartTransferRequest(sender, entry->requestName);
    entry->request->setTestTransfer(sender.mId, recipient.mId, {item}, destinationFolder, params.flags,
                                    testTransferUserData(item, params.flags, sender.mName, params.destinationPath,
                                                         recipient.mName));
    if (!(params.flags & kTestReads)) {
        mCurrentParams = entry;
        enqueueStart(entry, false);
        return;
    }
    // The file is made on a connection of its own: a large one may take the server a while.
    const QString folder = QString::fromStdString(params.sourcePath.string());
    mFileJobs->run(sender, "Test file", createTestFileJob(item.path.generic_string(), item.size), 0,
                   [this, entry, folder, name = sender.mName](int made, const std::string& failure) {
                       if (!made) {
                           emit statusWarning(StatusMessage(tr("Cannot create the test file in \"%1\" on \"%2\": %3")
                                                                .arg(folder, name, QString::fromStdString(failure))));
                           return;
                       }
                       mCurrentParams = entry;
                       enqueueStart(entry, false);
                   });
}

// Drops and the start path

void SendReceiveWidget::onLeftPanelPathsDropped(const QList<FilesData>& paths, const QString& logicalRootPath,
                                                Qt::KeyboardModifiers modifiers)
{
    onPanelPathsDropped(mLeftPanel, mRightPanel, paths, logicalRootPath, modifiers);
}

void SendReceiveWidget::onRightPanelPathsDropped(const QList<FilesData>& paths, const QString& logicalRootPath,
                                                 Qt::KeyboardModifiers modifiers)
{
    onPanelPathsDropped(mRightPanel, mLeftPanel, paths, logicalRootPath, modifiers);
}

void SendReceiveWidget::onPanelPathsDropped(LocationPanel* receivingPanel, LocationPanel* sendingPanel,
                                            const QList<FilesData>& paths, const QString& logicalRootPath,
                                            Qt::KeyboardModifiers modifiers)
{
    startTransfer(receivingPanel, sendingPanel->locationSelector()->currentLocationId(),
                  receivingPanel->locationSelector()->currentLocationId(), paths,
                  boost::filesystem::path(logicalRootPath.toStdWString()), modifiers);
}

void SendReceiveWidget::startTransfer(LocationPanel* receivingPanel, const Location::ID& source,
                                      const Location::ID& destination, const QList<FilesData>& items,
                                      const boost::filesystem::path& destinationFolder,
                                      Qt::KeyboardModifiers modifiers)
{
    const LocationModel* model = LocationModel::sSingleton;
    const Location* sendFound = model ? model->findById(source) : nullptr;
    const Location* recvFound = model ? model->findById(destination) : nullptr;
    if (!sendFound || !recvFound) {
        emit statusWarning(StatusMessage(tr("Transfer not started: a Location of the panels is no longer known.")));
        if (!pendingOf(receivingPanel) && receivingPanel)
            receivingPanel->clearFiles();
        return;
    }
    // Copies: the model may change while the preview runs.
    const Location sending = *sendFound;
    const Location receiving = *recvFound;
    QPointer<LocationPanel> panel(receivingPanel);

    int symlinkOptions = sending.mUseCustomSymlinkOptions ? int(sending.mSymlinkOptions) : 1;
    int transferFlags = int(sending.mTransferFlags);
    bool oneByOne = sending.mTransferFilesIndividually;
    std::map<std::string, QString> userData = dropUserData(items, sending.mName, destinationFolder, receiving.mName);
    QString urgency = QStringLiteral("medium");
    QString inclusion;
    QString exclusion;
    const TransferRequestParamsPtr kept = pendingOf(receivingPanel);
    if (kept) {
        transferFlags = kept->transferFlags;
        inclusion = kept->inclusion;
        exclusion = kept->exclusion;
        symlinkOptions = kept->symlinkOptions;
        urgency = kept->urgency;
    }
    QList<FilesData> startItems = items;

    if (!wantsPreview(modifiers, mStartImmediately)) {
        // The panel's list holds every pending item, so they all go with this start; nothing is
        // left for the pending button to reopen.
        if (panel)
            panel->clearFiles();
        dropPending(receivingPanel);
    } else {
        ModalDimmer dimmer;
        TransferStartDialog dialog(sending, receiving, kept != nullptr, items, mStartImmediately, symlinkOptions,
                                   transferFlags, oneByOne, inclusion, exclusion, userData, urgency, window());
        const int code = dialog.exec();
        startItems = dialog.topLevelItems();
        exclusion = dialog.exclusions();
        inclusion = dialog.inclusions();
        // What a kept entry remembers of this preview.
        auto keptOptions = std::make_shared<TransferRequestParams>(
            nullptr, panel.data(), nullptr, nullptr, source, destination, startItems, destinationFolder, false,
            dialog.transferFlags());
        keptOptions->inclusion = inclusion;
        keptOptions->exclusion = exclusion;
        keptOptions->symlinkOptions = dialog.symlinkOptions();
        keptOptions->urgency = dialog.urgency();
        if (code == QDialog::Accepted) {
            dropPending(receivingPanel);
            if (panel)
                panel->clearFiles();
            if (startItems.isEmpty())
                emit statusWarning(StatusMessage(tr("No items to transfer.")));
            setStartImmediately(dialog.startImmediately());
            symlinkOptions = dialog.symlinkOptions();
            transferFlags = dialog.transferFlags();
            oneByOne = dialog.transferIndividually();
            urgency = dialog.urgency();
            dialog.updateUserData(userData);
        } else if (code == TransferStartDialog::kAddFiles) {
            keepItemsPending(panel, keptOptions, startItems);
            return;
        } else if (code == QDialog::Rejected && pendingOf(panel) && !startItems.isEmpty()) {
            // Escape keeps what was pending with the options it had.
            keepItemsPending(panel, nullptr, startItems);
            return;
        } else {
            cancelPending(panel);
            return;
        }
    }

    auto entry = std::make_shared<TransferRequestParams>(nullptr, panel.data(), nullptr,
                                                         panel ? panel->registry()->selectedApi() : nullptr, source,
                                                         destination, startItems, destinationFolder, false,
                                                         transferFlags);
    entry->inclusion = inclusion;
    entry->exclusion = exclusion;
    entry->symlinkOptions = symlinkOptions;
    entry->urgency = urgency;
    const auto name = userData.find("name");
    entry->requestName = name != userData.end() && !name->second.isEmpty() ? name->second : sending.mName;
    entry->request = oneByOne ? makeStartTransferFilesOneByOneRequest(sending, entry->requestName)
                              : makeStartTransferRequest(sending, entry->requestName);
    entry->request->setTransfer(source, destination, startItems, exclusion, inclusion, destinationFolder,
                                boost::filesystem::path(), symlinkOptions, transferFlags, userData);
    entry->request->setUrgency(urgency);
    mCurrentParams = entry;
    enqueueStart(entry, true);
}

TransferRequestParamsPtr SendReceiveWidget::pendingOf(const LocationPanel* panel) const
{
    const auto found = mPending.find(panel);
    return found == mPending.end() ? nullptr : found->second;
}

void SendReceiveWidget::keepItemsPending(LocationPanel* receivingPanel, const TransferRequestParamsPtr& options,
                                         const QList<FilesData>& items)
{
    // A panel closed while its preview ran keeps nothing.
    if (!receivingPanel)
        return;
    TransferRequestParamsPtr& kept = mPending[receivingPanel];
    if (options)
        kept = options;
    if (kept)
        kept->files = items;
    else
        mPending.erase(receivingPanel);
    mPendingButtonPanel = receivingPanel;
    receivingPanel->setFiles(items);
    showPendingButton();
    emit statusMessage(colouredMessage(tr("File list preserved. New drops will add files to the transfer.")));
}

void SendReceiveWidget::cancelPending(LocationPanel* receivingPanel)
{
    dropPending(receivingPanel);
    if (receivingPanel)
        receivingPanel->clearFiles();
    emit statusWarning(StatusMessage(tr("Transfer cancelled.")));
}

void SendReceiveWidget::dropPending(const LocationPanel* panel)
{
    mPending.erase(panel);
    if (mPendingButtonPanel == panel)
        mPendingButtonPanel = mPending.empty() ? nullptr : mPending.begin()->first;
    showPendingButton();
}

void SendReceiveWidget::showPendingButton()
{
    int kept = 0;
    for (const auto& [panel, entry] : mPending)
        kept += int(entry->files.size());
    showPendingCount(mPendingCount + kept, !mPending.empty());
}

void SendReceiveWidget::reopenPendingTransfer()
{
    // Only the entry whose items wait, and only while its panel is still there.
    const TransferRequestParamsPtr pending = pendingParams();
    if (!pending)
        return;
    auto* panel = qobject_cast<LocationPanel*>(pending->receivingPanel.data());
    if (!panel)
        return;
    startTransfer(panel, pending->sendLocationId, pending->recvLocationId, pending->files, pending->destinationFolder,
                  Qt::ShiftModifier);
}

void SendReceiveWidget::enqueueStart(const TransferRequestParamsPtr& entry, bool warnDuplicates)
{
    if (warnDuplicates)
        connect(entry->request.get(), &StartTransferRequest::windowsFileDuplicate, this,
                &SendReceiveWidget::statusWarning);
    mPendingCount += entry->itemCount();
    ui->queueButton->setCount(mPendingCount);
    ui->queueButton->throbber()->play();
    mStartQueue->enqueue(entry);
}

void SendReceiveWidget::requestWatchFolderTransfer(const Location::ID& sender, const Location::ID& receiver,
                                                   const QString& srcFolder, const QString& dstFolder,
                                                   const zx::velmorant::FileDestMappingRef& mappings,
                                                   const WatchFolderEntryPtr& watchEntry,
                                                   const QString& pendingSnapshotJson, bool snapshotForWatchFolder)
{
    std::optional<WatchFolderLeg::Start> start = WatchFolderLeg::prepare(
        sender, receiver, srcFolder, dstFolder, mappings, watchEntry, pendingSnapshotJson, snapshotForWatchFolder);
    if (!start)
        return;
    auto entry = std::make_shared<TransferRequestParams>(nullptr, nullptr, nullptr, nullptr, sender, receiver,
                                                         QList<FilesData>{}, boost::filesystem::path(), true,
                                                         int(start->transferFlags));
    entry->leg = std::move(start->leg);
    entry->request = std::move(start->request);
    entry->requestName = entry->request->transferName();
    if (mStartQueue->isEmpty())
        LOG_INFO("Transfer started from watchfolder");
    enqueueStart(entry, true);
}

WatchFolderLeg* SendReceiveWidget::startedLeg(const TransferId& id)
{
    const auto found = mStartedTransfers.find(id);
    if (found == mStartedTransfers.end() || !found->second->leg.isLeg())
        return nullptr;
    return &found->second->leg;
}

void SendReceiveWidget::onWatchFolderLegSuspended(const TransferId& id)
{
    if (WatchFolderLeg* leg = startedLeg(id))
        leg->suspended();
}

void SendReceiveWidget::onWatchFolderLegResumed(const TransferId& id)
{
    if (WatchFolderLeg* leg = startedLeg(id))
        leg->resumed();
}

void SendReceiveWidget::onWatchFolderLegStopped(const TransferId& id, monitor::Status status)
{
    if (WatchFolderLeg* leg = startedLeg(id))
        leg->stopped(int(status));
}

// The queue's reports

void SendReceiveWidget::onRequestStarted(const TransferRequestParamsPtr& entry)
{
    ui->queueButton->setToolTip(tr("Initializing transfer: %1\n%2")
                                    .arg(entry->request->transferName(), entry->request->transferDescription()));
    ui->queueButton->setEnabled(false);
}

void SendReceiveWidget::onRequestCompleted(const TransferRequestParamsPtr& entry, int code)
{
    ui->queueButton->setToolTip(tr("View pending files for transfer"));
    // Items kept for a later start can be reopened again once this start is through.
    ui->queueButton->setEnabled(keepPending());
    std::string transferId;
    if (entry->request->result(transferId))
        onStartSucceeded(entry, transferId);
    else
        onStartFailed(entry, code);
}

void SendReceiveWidget::onStartSucceeded(const TransferRequestParamsPtr& entry, const std::string& transferId)
{
    mStartedTransfers[transferId] = entry;
    entry->startTimer.setSingleShot(true);
    entry->startTimer.setInterval(kStartTimeoutMs);
    connect(&entry->startTimer, &QTimer::timeout, this, [this, transferId] { onStartTimeout(transferId); });
    entry->startTimer.start();

    const QString name = entry->displayName();
    for (const StartReport& report : startedReports(*entry->request, name, transferId)) {
        if (report.level == StartReport::Message)
            emit statusMessage(report.message);
        else
            emit statusWarning(report.message);
    }
    if (entry->request->isFromLink()) {
        LocationModel* model = LocationModel::sSingleton;
        Location* link = model ? model->findById(entry->request->sourceId()) : nullptr;
        if (!link || !link->mTransient) {
            emit statusError(StatusMessage(tr("'%1': Unable to monitor download link transfer.").arg(name)));
            return;
        }
        // The monitor logs in to the link's server with the session this start obtained.
        const LoginCredentials& login = link->mLogin;
        link->mLogin = LoginCredentials(login.tokenAuth(), login.user(), entry->request->tokenSession(), login.password());
    }
    handOverToMonitor(entry, transferId);
}

void SendReceiveWidget::handOverToMonitor(const TransferRequestParamsPtr& entry, const std::string& transferId)
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor)
        return;
    if (monitor->monitorLocation(entry->sendLocationId))
        monitor->rememberArrival(transferId, entry->sendLocationId, entry->recvLocationId);
    monitor->monitorLocation(entry->recvLocationId);
    monitor->mWatchedTransfers.insert({entry->sendLocationId, transferId});
    const std::shared_ptr<monitor::Transfer> known = monitor->transfer(transferId);
    if (known && !known->transferId.empty())
        onTransferArrival(transferId);
}

void SendReceiveWidget::onStartFailed(const TransferRequestParamsPtr& entry, int code)
{
    entry->leg.startFailed();
    decreasePendingCount(entry->itemCount());
    if (entry->isTestTransfer())
        removeTestFiles(*entry, false);
    emit statusError(failedReport(*entry->request, code, entry->displayName()).message);
}

void SendReceiveWidget::onStartTimeout(const TransferId& id)
{
    const auto found = mStartedTransfers.find(id);
    if (found == mStartedTransfers.end())
        return;
    const TransferRequestParamsPtr entry = found->second;
    decreasePendingCount(entry->itemCount());
    entry->leg.release();
    if (!entry->keepAfterArrival)
        mStartedTransfers.erase(id);
}

void SendReceiveWidget::decreasePendingCount(int n)
{
    mPendingCount = std::max(0, mPendingCount - n);
    ui->queueButton->setCount(mPendingCount);
    if (mPendingCount == 0 && ui->queueButton->throbber()->isPlaying())
        ui->queueButton->throbber()->stop();
}

void SendReceiveWidget::resendTransfer(const std::shared_ptr<monitor::Transfer>& transfer)
{
    const LocationModel* model = LocationModel::sSingleton;
    if (!transfer || !model)
        return;
    const Location::ID sendId = transfer->reportingServer.locationId;
    const Location* sending = model->findById(sendId);
    if (!sending)
        return;
    if (transfer->isTestTransfer()) {
        emit statusWarning(StatusMessage(tr("Cannot re-send a diagnosis test transfer.")));
        return;
    }
    const auto recv = transfer->userData.find("recvLocationId");
    if (recv == transfer->userData.end()) {
        emit statusWarning(StatusMessage(tr("Cannot start re-transfer: missing receiver data.")));
        return;
    }
    const Location::ID recvId(QString::fromStdString(recv->second));
    if (recvId.isNull() || !model->findById(recvId))
        return;
    const auto name = transfer->userData.find("name");
    auto entry = std::make_shared<TransferRequestParams>(nullptr, nullptr, nullptr, nullptr, sendId, recvId,
                                                         QList<FilesData>{FilesData()}, boost::filesystem::path(),
                                                         false,
                                                         int(sending->mTransferFlags));
    entry->requestName = name != transfer->userData.end() && !name->second.empty()
                             ? QString::fromStdString(name->second)
                             : sending->mName;
    entry->request = makeStartTransferRequest(*sending, entry->requestName);
    entry->request->setResend(transfer, sendId, recvId);
    mCurrentParams = entry;
    enqueueStart(entry, false);
}

// Arrivals and ends

void SendReceiveWidget::onTransferArrival(const TransferId& id)
{
    const auto found = mStartedTransfers.find(id);
    if (found == mStartedTransfers.end())
        return;
    const TransferRequestParamsPtr entry = found->second;
    if (entry->startTimer.isActive()) {
        entry->startTimer.stop();
        decreasePendingCount(entry->itemCount());
        beginQueueReport(id, entry->displayName());
    }
    if (!entry->keepAfterArrival)
        mStartedTransfers.erase(id);
}

void SendReceiveWidget::beginQueueReport(const TransferId& id, const QString& name)
{
    mQueueReports->begin(id, name);
}

bool SendReceiveWidget::reportQueuePosition(const TransferId& id, const QString& name)
{
    return mQueueReports->reportPosition(id, name);
}

void SendReceiveWidget::updateQueueReports()
{
    mQueueReports->update();
}

void SendReceiveWidget::onTransferFinished(const TransferId& id, monitor::Status status,
                                           const Location::ID& sendLocationId, const Location::ID&)
{
    const auto found = mStartedTransfers.find(id);
    if (found == mStartedTransfers.end())
        return;
    const TransferRequestParamsPtr entry = found->second;
    // Generated test files go on every end, not only after success: they can be large.
    if (entry->isTestTransfer())
        finishTestTransfer(id, entry);
    if (entry->leg.isLeg())
        completeWatchLeg(*entry, status, sendLocationId);
    mStartedTransfers.erase(id);
}

void SendReceiveWidget::finishTestTransfer(const TransferId&, const TransferRequestParamsPtr& entry)
{
    removeTestFiles(*entry, false);
    removeTestFiles(*entry, true);
}

// The monitor reports only completed and failed transfers as finished; a cancelled test ends
// here, so its files go too.
void SendReceiveWidget::cleanUpCancelledTests()
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor)
        return;
    std::vector<TransferId> cancelled;
    for (const auto& [id, entry] : mStartedTransfers) {
        if (!entry->isTestTransfer())
            continue;
        const std::shared_ptr<monitor::Transfer> record = monitor->transfer(id);
        if (record && !record->transferId.empty() && record->status == monitor::Canceled)
            cancelled.push_back(id);
    }
    for (const TransferId& id : cancelled) {
        finishTestTransfer(id, mStartedTransfers[id]);
        mStartedTransfers.erase(id);
    }
}

void SendReceiveWidget::completeWatchLeg(TransferRequestParams& entry, monitor::Status status,
                                         const Location::ID& sendLocationId)
{
    WatchFolderLeg& leg = entry.leg;
    WatchFolderEntry& watch = *leg.entry;
    leg.release();
    if (status == monitor::Complete) {
        if (watch.ignoreSentFiles) {
            const bool watchSide = watch.direction == 0 || (watch.direction != 1 && sendLocationId == watch.watchLocationId);
            WatchFolderEntry::FileTimes& history = watchSide ? watch.watchSentHistory : watch.localSentHistory;
            // Keyed by the source path, which is what the planner looks up.
            for (const auto& [destination, source] : *leg.mappings)
                history[QString::fromStdString(source.src.genericString())] = source.mtimeus;
        }
        if (!leg.pendingSnapshotJson.isEmpty())
            (leg.snapshotForWatchFolder ? watch.watchFolderSnapshot : watch.localFolderSnapshot) =
                leg.pendingSnapshotJson;
    }
    emit watchfolderTransferFinished(leg.entry, status);
}

void SendReceiveWidget::removeTestFiles(const TransferRequestParams& entry, bool onReceiver)
{
    const LocationModel* model = LocationModel::sSingleton;
    const Location* found = model ? model->findById(onReceiver ? entry.recvLocationId : entry.sendLocationId) : nullptr;
    if (!found)
        return;
    // Each removal on a connection of its own, off the GUI thread; a file that cannot be removed
    // stays. The sending panel shows the folder again once its file is gone.
    const QPointer<QObject> sendingPanel = entry.sendingPanel;
    const Location::ID sendId = entry.sendLocationId;
    for (const FilesData& item : entry.files) {
        const boost::filesystem::path& path = onReceiver ? item.logicalPath : item.path;
        mFileJobs->run(*found, "Test file removal", removeTestFileJob(path.generic_string()), 0,
                       [onReceiver, sendingPanel, sendId](int, const std::string&) {
                           auto* panel = qobject_cast<LocationPanel*>(sendingPanel.data());
                           if (!onReceiver && panel && panel->locationSelector()->currentLocationId() == sendId)
                               panel->browser()->refresh();
                       });
    }
}

void SendReceiveWidget::connectPanelSharing(LocationPanel* panel)
{
    connect(panel, &LocationPanel::downloadLinkRequested, this,
            [this, panel](const Location::ID& id, const QList<FilesData>& paths, const QString& root,
                          const QString& actual, const QString& expected, const QString& preferred) {
                onDownloadLinkRequested(panel, id, paths, root, actual, expected, preferred);
            });
    connect(panel, &LocationPanel::uploadLinkRequested, this,
            [this, panel](const Location::ID& id, const QString& path, const QString& actual, const QString& expected,
                          const QString& preferred, int apiVersion) {
                onUploadLinkRequested(panel, id, path, actual, expected, preferred, apiVersion);
            });
    connect(panel, &LocationPanel::watchfolderAutomationRequested, this,
            [this, panel](bool optional, const Location::ID& id, const QString& path, int) {
                onWatchfolderAutomationRequested(panel, optional, id, path);
            });
}

void SendReceiveWidget::onDownloadLinkRequested(LocationPanel* panel, const Location::ID& id,
                                                const QList<FilesData>& paths, const QString& logicalRootPath,
                                                const QString& actualAddress, const QString& expectedAddress,
                                                const QString& preferredAddress)
{
    if (Location::isLocalId(id)) {
        emit statusWarning(StatusMessage(tr("Cannot share local files.")));
        return;
    }
    Location* location = LocationModel::sSingleton ? LocationModel::sSingleton->findById(id) : nullptr;
    if (!location)
        return;
    if (paths.isEmpty()) {
        emit statusWarning(StatusMessage(tr("No files selected to share.")));
        return;
    }
    emit statusMessage(StatusMessage(tr("Creating shared link...")));
    CreateDownloadLinkParams params;
    params.location = location;
    const boost::filesystem::path root = pathFromText(logicalRootPath);
    for (const FilesData& item : paths)
        params.fileMappings[pathToText(item.path).toStdString()] =
            pathToText(item.logicalPath.lexically_relative(root)).toStdString();
    params.actualAddress = actualAddress.toStdString();
    params.expectedAddress = expectedAddress.toStdString();
    params.preferredAddress = preferredAddress.toStdString();
    if (panel)
        params.serverWebShareUrl = panel->lastServerInfo().serverWebShareUrl;
    params.waitLimitMs = mLinkWaitLimitMs;
    QString text;
    bool mayExist = false;
    const int outcome = createDownloadLink(params, text, &mayExist);
    reportLinkOutcome(panel, outcome, text, mayExist);
}

void SendReceiveWidget::onUploadLinkRequested(LocationPanel* panel, const Location::ID& id, const QString& path,
                                              const QString& actualAddress, const QString& expectedAddress,
                                              const QString& preferredAddress, int apiVersion)
{
    if (Location::isLocalId(id)) {
        emit statusWarning(StatusMessage(tr("Cannot share local path.")));
        return;
    }
    Location* location = LocationModel::sSingleton ? LocationModel::sSingleton->findById(id) : nullptr;
    if (!location)
        return;
    if (path.isEmpty()) {
        emit statusWarning(StatusMessage(tr("No path selected to share.")));
        return;
    }
    emit statusMessage(StatusMessage(tr("Creating shared link...")));
    CreateUploadLinkParams params;
    params.location = location;
    params.path = path;
    params.actualAddress = actualAddress.toStdString();
    params.expectedAddress = expectedAddress.toStdString();
    params.preferredAddress = preferredAddress.toStdString();
    params.waitLimitMs = mLinkWaitLimitMs;
    QString text;
    bool mayExist = false;
    const int outcome = createUploadLink(params, text, apiVersion, &mayExist);
    reportLinkOutcome(panel, outcome, text, mayExist);
}

void SendReceiveWidget::reportLinkOutcome(LocationPanel* panel, int outcome, const QString& text, bool mayExist)
{
    switch (outcome) {
    case LinkCreated:
        emit statusMessage(StatusMessage(text));
        emit sharedLinkCreated();
        if (panel)
            refreshLocationViews(panel->locationSelector()->currentLocationId(), false);
        return;
    case LinkCancelled:
        emit statusWarning(StatusMessage(text));
        return;
    default:
        emit statusError(StatusMessage(text));
        // The server may have made the link after all: the links page looks again.
        if (mayExist)
            emit sharedLinkCreated();
        return;
    }
}

void SendReceiveWidget::onWatchfolderAutomationRequested(LocationPanel* panel, bool optional, const Location::ID& id,
                                                         const QString& path)
{
    if (Location::isLocalId(id)) {
        emit statusWarning(StatusMessage(tr("Cannot add watchfolder to local location.")));
        return;
    }
    if (path.isEmpty()) {
        emit statusWarning(StatusMessage(tr("No path selected for watchfolder automation.")));
        return;
    }
    WatchFolderAutomationUi* automation = Seam<WatchFolderAutomationUi>::get();
    if (!automation)
        return;
    emit statusMessage(StatusMessage(tr("Creating watch folder automation...")));
    QString message;
    if (automation->createWatchFolderAutomation(optional, id, path, message) != 0) {
        emit statusWarning(StatusMessage(message));
        return;
    }
    emit statusMessage(StatusMessage(message));
    if (panel)
        refreshLocationViews(panel->locationSelector()->currentLocationId(), true);
}
