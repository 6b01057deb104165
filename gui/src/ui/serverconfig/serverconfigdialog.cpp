/*
 * Shows one server's settings, lets the user change them and sends the changes back through a
 * ServerConfigRequest, which works through its commands on a thread of its own. The constructor
 * queues the reads; their results come back over queued connections, fill the fields and replace
 * the working page by the settings page. Sandbox edits gather in the request's pendingChanges as
 * they are made, and Save adds the transport routes and the form's values before it commits. A
 * successful commit closes the dialog, while a failed one shows the message with a link back to
 * the settings.
 */
#include "ui/serverconfig/serverconfigdialog.h"

#include "arch/JsonNode.h"
#include "arch/Logger.h"
#include "core/common/seam.h"
#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/serverconfig/sandboxmappingsmodel.h"
#include "core/serverconfig/serverconfigform.h"
#include "core/serverconfig/serverconfigrequest.h"
#include "core/transfers/monitoredlocations.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/multistate.h"
#include "ui/common/userquestions.h"
#include "ui/common/validatedlineedit.h"
#include "ui/common/validators/intvalidator.h"
#include "ui/common/validators/ratevalidator.h"
#include "ui/serverconfig/editwranglersdialog.h"
#include "ui/serverconfig/sandboxmappingeditdialog.h"
#include "ui/serverconfig/transportroutessection.h"
#include "ui_serverconfigdialog.h"
#include "widgets/src/apptheme.h"
#include "widgets/src/throbber.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

using zx::velmorant::SandboxMapping;

namespace {

// How long closing waits for an idle request's thread to end.
constexpr int kRequestEndWaitMs = 2000;

// The message is escaped because the label shows rich text: a "<" in it must not start a tag. The
// pre-wrap style keeps the line breaks of the message, which HTML would otherwise fold into
// spaces.
QString redText(const QString& message)
{
    return QStringLiteral("<p style=\"white-space:pre-wrap;color:red\">%1</p>").arg(message.toHtmlEscaped());
}

// exec() also returns when a dialog is merely hidden, which happens while it makes way for a child
// dialog. The loop therefore runs it again until it ends without that flag, and only the result of
// the last round counts.
int runNested(zx::HideAndShowModalDialog& dialog)
{
    int result = 0;
    do {
        result = dialog.exec();
    } while (dialog.hiddenForChild());
    return result;
}

} // namespace

// The order matters: setUpPages creates the widgets that the later steps use, and createRequest
// has to make the request and connect its results before the thread starts and the first commands
// are queued.
ServerConfigDialog::ServerConfigDialog(Location& location, QWidget* parent)
    : zx::HideAndShowModalDialog(parent)
    , mUi(std::make_unique<Ui::ServerConfigDialog>())
    , mLocation(&location)
{
    ZX_ASSERT_TEXT(parent != nullptr, "parent");
    setUpPages();
    setUpFields();
    createValidators();
    connectControls();
    createRequest();
    showWorking(tr("Loading server settings..."));
    mRequest->start(QThread::InheritPriority);
    mRequest->enqueue(ServerConfigRequest::Command(ServerConfigRequest::GetServerData));
    mRequest->enqueue(ServerConfigRequest::Command(ServerConfigRequest::GetTransportRoutes));
}

ServerConfigDialog::~ServerConfigDialog()
{
    // The queue ends its command in hand and deletes itself; late results die with this object.
    // An idle queue ends at once and its end comes before its connections to this dialog go.
    mRequest->stop();
    // The wait is bounded: if a command is still running after 2000 ms, closing goes on without
    // it.
    mRequest->waitForEnd(QDeadlineTimer(kRequestEndWaitMs));
    mRequest->disconnect(this);
}

int ServerConfigDialog::run(Location& location, QWidget* parent)
{
    ServerConfigDialog dialog(location, parent);
    return runNested(dialog);
}

void ServerConfigDialog::setUpPages()
{
    // The form only serves setupUi as a parent. Its sections and pages move into the layouts built
    // below, which gives them new parents, and the form itself stays hidden.
    auto* form = new QWidget(this);
    mUi->setupUi(form);
    form->hide();
    setWindowTitle(tr("Server Config"));

    mPropertyWidget = new ScrollablePropertyWidget(tr("Server Config"), this);
    // Without identity checking the administrator password goes to whoever answers; say so.
    if (!Location::isLocalId(mLocation->mId) && !mLocation->mVerifyHostIdentity) {
        auto* notice = new QLabel(tr("Server identity not verified for this Location."), this);
        notice->setObjectName(QStringLiteral("identityNotVerifiedLabel"));
        notice->setWordWrap(true);
        notice->setContentsMargins(16, 8, 16, 8);
        mPropertyWidget->mContentLayout->addWidget(notice);
    }
    for (QWidget* section : {mUi->ExternalAddressSection, mUi->TransportRouteSection, mUi->BandwidthSection,
                             mUi->SandboxSection, mUi->WranglerSection, mUi->WatchFolderSection})
        mPropertyWidget->mContentLayout->addWidget(section);
    mUi->TransportRouteSection->hide();
    mPropertyWidget->finishScroll();
    mPropertyWidget->mMainLayout->addWidget(mUi->buttonsGroup);
    mUi->settingsPage->setLayout(mPropertyWidget->mMainLayout);

    auto* workingLayout = new QVBoxLayout(mUi->workingPage);
    workingLayout->setContentsMargins(0, 0, 0, 0);
    workingLayout->setSpacing(0);
    auto* banner = new DialogBanner(mUi->workingPage, tr("Server Config"));
    workingLayout->addWidget(banner);
    workingLayout->addWidget(mUi->workingSection);
    workingLayout->addWidget(mUi->workingButtonsGroup);
    // This Save has no click handler; it is only shown and hidden along with the working state.
    // The one that applies changes belongs to the settings page.
    mUi->workingButtons->button(QDialogButtonBox::Save)->setEnabled(false);
    mUi->workingLink->setTextFormat(Qt::RichText);
    mUi->workingLink->hide();
    connect(mUi->workingLink, &QLabel::linkActivated, this, &ServerConfigDialog::showSettings);
    connect(banner, &DialogBanner::close, this, &QDialog::close);
    // The banner reports how far it was dragged, and the whole dialog moves by that much.
    connect(banner, &DialogBanner::dragged, this, [this](QPoint delta) { move(pos() + delta); });

    mThrobber = new zx::Throbber(2, mUi->workingPage);
    mThrobber->attachLabel(mUi->workingThrobber);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mUi->stackedWidget);
    restoreDialogGeometry(this, parentWidget(), QSize(700, 600), QSize(700, 800));
}

void ServerConfigDialog::setUpFields()
{
    mUi->inBWLimitEdit->setToolTip(toolTipText(37));
    mUi->outBWLimitEdit->setToolTip(toolTipText(37));
    for (QDialogButtonBox* box : {mUi->buttons, mUi->workingButtons}) {
        box->button(QDialogButtonBox::Save)->setToolTip(toolTipText(22));
        box->button(QDialogButtonBox::Cancel)->setToolTip(toolTipText(20));
    }
    // toggled() fires only when a check box changes, so the rate fields have to start in the state
    // that fits an unchecked box.
    mUi->inBWWidget->hide();
    mUi->outBWWidget->hide();
    for (ValidatedLineEditWidget* field : {mUi->inConnLimitEdit, mUi->maxConcurrentTransfersEdit,
                                           mUi->maxTransfersPerDestEdit, mUi->maxConcurrentWeblinksEdit,
                                           mUi->maxWeblinksPerDestEdit})
        field->lineEdit()->setPlaceholderText(tr("unlimited"));
}

// Each field's check drives one state; Save follows the whole set.
void ServerConfigDialog::createValidators()
{
    // The 7 here, the loop bound and the number of rows in checks have to agree, because a row's
    // position is its state number: row 0, the incoming rate, drives state 0. The external address
    // has no check and never holds Save back.
    mValidState = new MultiState(7, this);
    const std::pair<ValidatedLineEditWidget*, Validator*> checks[] = {
        {mUi->inBWLimitEdit, new RateValidator(this)},
        {mUi->inConnLimitEdit, new IntValidator(this)},
        {mUi->outBWLimitEdit, new RateValidator(this)},
        {mUi->maxConcurrentTransfersEdit, new IntValidator(this)},
        {mUi->maxTransfersPerDestEdit, new IntValidator(this)},
        {mUi->maxConcurrentWeblinksEdit, new IntValidator(this)},
        {mUi->maxWeblinksPerDestEdit, new IntValidator(this)},
    };
    for (int state = 0; state < 7; ++state) {
        Validator* check = checks[state].second;
        connect(check, &Validator::accepted, mValidState, [this, state] { mValidState->setState(state, true); });
        connect(check, &Validator::rejected, mValidState, [this, state] { mValidState->setState(state, false); });
    }
    // The signal's argument goes straight to setEnabled, so the same connection switches Save on
    // and off.
    connect(mValidState, &MultiState::accepted, mUi->buttons->button(QDialogButtonBox::Save), &QWidget::setEnabled);
    // Attached last, so that a verdict given while a validator is being set already reaches
    // mValidState.
    for (const auto& [field, check] : checks)
        field->setValidator(check);
}

void ServerConfigDialog::connectControls()
{
    connect(mUi->wranglerEditButton, &QToolButton::clicked, this, &ServerConfigDialog::editWranglers);
    connect(mUi->sandboxAddButton, &QToolButton::clicked, this, &ServerConfigDialog::addSandboxMapping);
    connect(mUi->sandboxView, &SandboxMappingsView::mappingEditTriggered, this,
            &ServerConfigDialog::editSandboxMapping);
    connect(mUi->inBWLimitCheckBox, &QCheckBox::toggled, mUi->inBWWidget, &QWidget::setVisible);
    connect(mUi->outBWLimitCheckBox, &QCheckBox::toggled, mUi->outBWWidget, &QWidget::setVisible);
    connect(mUi->watchFolderResetButton, &QToolButton::clicked, this, &ServerConfigDialog::resetWatchFolders);
    connect(mUi->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mUi->workingButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mPropertyWidget, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    QPushButton* save = mUi->buttons->button(QDialogButtonBox::Save);
    save->setDefault(true);
    // Save is wired by its click, and the box's accepted signal is left unconnected: the dialog
    // must stay open until onServerStateCommitted hears that the commit went through.
    connect(save, &QPushButton::clicked, this, &ServerConfigDialog::apply);
    StatusHub::relay(this);
}

void ServerConfigDialog::createRequest()
{
    // No parent is passed, so the request can outlast this dialog when a command is still in hand.
    mRequest = new ServerConfigRequest(mLocation->address().toStdString(), mLocation->mApiControlPort,
                                       mLocation->credentials(), mLocation->hostIdentityForCheck(),
                                       mLocation->certificateCheck());
    // The slots touch widgets, so they have to run on the GUI thread whichever thread emits.
    // Queued arguments are copied, which is why every type in these signals must be known to Qt's
    // meta-type system.
    const auto queued = Qt::QueuedConnection;
    connect(mRequest, &ServerConfigRequest::serverDataObtained, this, &ServerConfigDialog::onServerDataObtained, queued);
    connect(mRequest, &ServerConfigRequest::transportRoutesObtained, this,
            [this](bool success, QString message, std::shared_ptr<qv::JsonNode> routes) {
                // mRoutesSection is read when the result arrives, not when the connection is made,
                // so it may be created further down; the request does not start before this method
                // is done.
                mRoutesSection->onTransportRoutesObtained(success, message, std::move(routes));
            },
            queued);
    connect(mRequest, &ServerConfigRequest::serverStateCommitted, this, &ServerConfigDialog::onServerStateCommitted,
            queued);
    // Only a location that the model lists gets these two connections; for another one there is no
    // entry to tell about new sandbox mappings.
    if (LocationModel* locations = LocationModel::sSingleton; locations && locations->findById(mLocation->mId)) {
        connect(mRequest, &ServerConfigRequest::sandboxMappingUpdated, this,
                &ServerConfigDialog::onSandboxMappingUpdated, queued);
        connect(this, &ServerConfigDialog::locationSandboxMappingUpdated, locations,
                &LocationModel::locationSandboxMappingUpdated);
    }
    connect(mRequest, &ServerConfigRequest::wranglerAdded, this, &ServerConfigDialog::onWranglersChanged, queued);
    connect(mRequest, &ServerConfigRequest::wranglersDeleted, this, &ServerConfigDialog::onWranglersChanged, queued);

    mRoutesSection = new TransportRoutesSection(mUi->TransportRouteSection, mUi->transportRoutesView,
                                                mUi->transportRouteAddButton, mUi->transportRouteRemoveButton, this);
    mSandboxModel = new SandboxMappingsModel(this);
    mUi->sandboxView->setMappingsModel(mSandboxModel);
    connect(mSandboxModel, &SandboxMappingsModel::updateUserMapping, this, &ServerConfigDialog::onUpdateUserMapping);
    connect(mSandboxModel, &SandboxMappingsModel::deleteUserMapping, this, &ServerConfigDialog::onDeleteUserMapping);
    connect(mRequest, &ServerConfigRequest::watchFolderReset, this, &ServerConfigDialog::onWatchFolderReset, queued);
}

// Undoes what showError did to the page: the link goes away, and the spinner and the Save button
// come back. It therefore suits both the first load and every later Save.
void ServerConfigDialog::showWorking(const QString& text)
{
    mUi->workingLink->hide();
    mUi->workingLabel->setText(text);
    mUi->workingThrobber->show();
    mUi->workingButtons->button(QDialogButtonBox::Save)->show();
    mThrobber->play();
    mUi->stackedWidget->setCurrentWidget(mUi->workingPage);
}

void ServerConfigDialog::showError(const QString& message)
{
    // The way back exists only once server data has been read. If the first load fails, there are
    // no settings to return to and the message stands alone; if a Save fails later, the link
    // appears.
    mUi->workingLink->setVisible(mSettingsLoaded);
    if (mSettingsLoaded) {
        // The href text does not matter, because showSettings takes no argument and runs for any
        // activated link.
        mUi->workingLink->setText(AppTheme::prepareStyleSheet(
            QStringLiteral("<a href=\"%1\"><span style=\"text-decoration: underline; color: $UI_2;\">%2</span></a>")
                .arg(QStringLiteral("settings"), tr("Back to config settings"))));
    }
    mUi->workingLabel->setText(redText(message));
    // Nothing runs any more: no spinner, and Cancel is the one thing left to do here.
    if (mThrobber->isPlaying())
        mThrobber->stop();
    mUi->workingThrobber->hide();
    mUi->workingButtons->button(QDialogButtonBox::Save)->hide();
    mUi->stackedWidget->setCurrentWidget(mUi->workingPage);
}

// Leaves the fields untouched, so what the user typed is still there after a failed Save.
void ServerConfigDialog::showSettings()
{
    mUi->stackedWidget->setCurrentWidget(mUi->settingsPage);
    if (mThrobber->isPlaying())
        mThrobber->stop();
}

// Either node may be null, and each is handled by itself. The mappings node also decides whether
// the form is filled: a result with server info alone renews mServerInfo and the visible sections
// but keeps the user's entries. On failure nothing that was loaded before is changed.
void ServerConfigDialog::onServerDataObtained(bool success, const QString& message,
                                              std::shared_ptr<qv::JsonNode> serverInfo,
                                              std::shared_ptr<qv::JsonNode> sandboxMappings)
{
    if (!success) {
        showError(message);
        return;
    }
    if (serverInfo)
        applyServerInfo(*serverInfo, sandboxMappings != nullptr);
    if (sandboxMappings) {
        SandboxMappingsModel::Mappings mappings;
        zx::velmorant::readSandboxMappings(*sandboxMappings, mappings);
        mSandboxModel->setMappings(mappings);
    }
    showSettings();
}

void ServerConfigDialog::applyServerInfo(const qv::JsonNode& node, bool fillFields)
{
    mSettingsLoaded = true;
    // Starts from a fresh object, so that a value missing from the new node cannot linger from an
    // earlier one. apply() later hands this object to recordFormChanges next to the form's values.
    mServerInfo = zx::velmorant::ServerInfo();
    zx::velmorant::readServerInfo(node, mServerInfo);
    if (fillFields) {
        const ServerConfigFormValues values = formValuesOf(mServerInfo);
        mUi->inBWLimitEdit->lineEdit()->setText(values.incomingRate);
        mUi->outBWLimitEdit->lineEdit()->setText(values.outgoingRate);
        mUi->inConnLimitEdit->lineEdit()->setText(values.incomingConnections);
        // The names cross over: the box in the incoming part stands for borrowing outgoing
        // bandwidth, and the one in the outgoing part for borrowing incoming. apply() reads them
        // back in the same pairing, so both places have to change together.
        mUi->inBWBorrowOutCheckBox->setChecked(values.borrowOutgoing);
        mUi->outBWBorrowInCheckBox->setChecked(values.borrowIncoming);
        // Checking a limit box also fires toggled(), which brings up the rate field belonging to
        // it.
        mUi->inBWLimitCheckBox->setChecked(values.incomingLimitActive);
        mUi->outBWLimitCheckBox->setChecked(values.outgoingLimitActive);
        mUi->maxConcurrentTransfersEdit->lineEdit()->setText(values.maxConcurrentTransfers);
        mUi->maxTransfersPerDestEdit->lineEdit()->setText(values.maxTransfersPerDestination);
        mUi->maxConcurrentWeblinksEdit->lineEdit()->setText(values.maxConcurrentWeblinks);
        mUi->maxWeblinksPerDestEdit->lineEdit()->setText(values.maxWeblinksPerDestination);
        mUi->extAddressEdit->lineEdit()->setText(values.externalAddress);
    }
    // Visibility follows the server's API version even when the fields are not refilled. With
    // version 33 the wranglers show and the external address stays hidden; from 35 on both show.
    mUi->WranglerSection->setVisible(mServerInfo.apiVersion >= 32);
    mUi->ExternalAddressSection->setVisible(mServerInfo.apiVersion >= 35);
}

// Gathers the whole form and hands it over. The commit does not answer here: its result arrives
// later in onServerStateCommitted, and the working page covers the form until then.
void ServerConfigDialog::apply()
{
    showWorking(tr("Applying changes..."));
    ServerConfigFormValues values;
    values.externalAddress = mUi->extAddressEdit->lineEdit()->text();
    values.incomingLimitActive = mUi->inBWLimitCheckBox->isChecked();
    values.outgoingLimitActive = mUi->outBWLimitCheckBox->isChecked();
    values.borrowIncoming = mUi->outBWBorrowInCheckBox->isChecked();
    values.borrowOutgoing = mUi->inBWBorrowOutCheckBox->isChecked();
    values.incomingRate = mUi->inBWLimitEdit->lineEdit()->text();
    values.incomingConnections = mUi->inConnLimitEdit->lineEdit()->text();
    values.outgoingRate = mUi->outBWLimitEdit->lineEdit()->text();
    values.maxConcurrentTransfers = mUi->maxConcurrentTransfersEdit->lineEdit()->text();
    values.maxTransfersPerDestination = mUi->maxTransfersPerDestEdit->lineEdit()->text();
    values.maxConcurrentWeblinks = mUi->maxConcurrentWeblinksEdit->lineEdit()->text();
    values.maxWeblinksPerDestination = mUi->maxWeblinksPerDestEdit->lineEdit()->text();
    // A reference to the request's own record, not a copy. It may already hold the sandbox changes
    // made while the dialog was open, and the routes and form values join them for one commit.
    ServerConfigRequest::ServerStateChanges& changes = mRequest->pendingChanges();
    mRoutesSection->collectTransportRoutes(changes);
    recordFormChanges(values, mServerInfo, changes);
    mRequest->commitServerState();
}

void ServerConfigDialog::onServerStateCommitted(bool success, const QString& message)
{
    if (!success) {
        showError(message);
        return;
    }
    // The window closes at once: the status line tells that the server took the changes.
    emit statusMessage(StatusMessage(tr("Saved the server configuration of %1.").arg(mLocation->mName)));
    accept();
}

void ServerConfigDialog::onSandboxMappingUpdated()
{
    emit locationSandboxMappingUpdated(mLocation->mId, mServerInfo.serverUid);
}

// The monitor's view of this server changes with its wranglers: poll the monitored servers anew.
void ServerConfigDialog::onWranglersChanged()
{
    // Collects the locations being monitored now, whichever server changed. Without a location
    // model or a monitor the loop does not run and the set stays empty.
    std::set<QUuid> monitored;
    const LocationModel* locations = LocationModel::sSingleton;
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    for (int row = 0; locations && monitor && row < locations->rowCount(); ++row) {
        const Location* location = locations->locationAt(row);
        if (location && monitor->isMonitoring(location->mId))
            monitored.insert(location->mId);
    }
    applyMonitoredLocationIds(monitored, true);
    emit locationWranglerUpdated(mLocation->mId);
}

// Row -1 and the invalid parent mark a new root. The user of the current tree row is filled in as
// a suggestion, with an empty root name and a default path.
void ServerConfigDialog::addSandboxMapping()
{
    SandboxMappingEditDialog editor(-1, QModelIndex(), this);
    // The two connections form a question and its answer: the editor announces a user name,
    // announceUserMapping looks it up, and mappingUpdated brings back that user's roots. Both are
    // direct calls within one thread, so the editor has the answer before its own emit returns.
    // They precede setMapping so that a name announced while loading is answered too.
    connect(&editor, &SandboxMappingEditDialog::userNameEdited, this, &ServerConfigDialog::announceUserMapping);
    connect(this, &ServerConfigDialog::mappingUpdated, &editor, &SandboxMappingEditDialog::onMappingUpdated);
    editor.setMapping(mUi->sandboxView->currentUserName(), QString(), SandboxMapping::Path());
    editor.setServerPlatform(mServerInfo.serverPlatform);
    // The edited root goes into the model, not to the server; what the model reports through
    // updateUserMapping waits in pendingChanges for the commit.
    connect(&editor, &SandboxMappingEditDialog::sandboxMappingEdited, mSandboxModel,
            &SandboxMappingsModel::updateMapping);
    runNested(editor);
}

void ServerConfigDialog::editSandboxMapping(int row, const QModelIndex& parent)
{
    // The parent is the user row, with the name in column 0; the root's name is in column 1 of its
    // own row. Together they are the key for mappingPath.
    const QString userName = parent.siblingAtColumn(0).data(Qt::EditRole).toString();
    const QString mapName = mSandboxModel->index(row, 1, parent).data(Qt::EditRole).toString();
    SandboxMappingEditDialog editor(row, parent, this);
    // The editor learns the roots of the user it files the root under, so that it refuses a
    // rename or move onto a root that exists; the model would drop such an edit.
    connect(&editor, &SandboxMappingEditDialog::userNameEdited, this, &ServerConfigDialog::announceUserMapping);
    connect(this, &ServerConfigDialog::mappingUpdated, &editor, &SandboxMappingEditDialog::onMappingUpdated);
    editor.setServerPlatform(mServerInfo.serverPlatform);
    editor.setMapping(userName, mapName, mSandboxModel->mappingPath(userName, mapName));
    connect(&editor, &SandboxMappingEditDialog::sandboxMappingEdited, mSandboxModel,
            &SandboxMappingsModel::updateMapping);
    runNested(editor);
}

// A user unknown to the model, such as a name still being typed, yields null, which tells the
// editor that no root names are taken. The pointer is meant for the duration of the emit, so a
// receiver has to copy what it wants to keep.
void ServerConfigDialog::announceUserMapping(const QString& userName)
{
    const SandboxMappingsModel::Mappings& mappings = mSandboxModel->mappings();
    const auto found = mappings.find(userName.toStdString());
    emit mappingUpdated(found == mappings.end() ? nullptr : &found->second);
}

// There is one entry per user, and the latest one wins. Changing two roots of the same user leaves
// a single entry with the mapping as it was reported last, where false marks an update rather than
// a deletion.
void ServerConfigDialog::onUpdateUserMapping(SandboxMapping& mapping)
{
    mRequest->pendingChanges().sandboxChanges[mapping.userName] = {false, mapping};
}

void ServerConfigDialog::onDeleteUserMapping(const QString& userName)
{
    // Replaces any update recorded for this user, so a user who is edited and then deleted goes
    // out as a deletion alone. Adding the user again afterwards turns the entry back into an
    // update.
    mRequest->pendingChanges().sandboxChanges[userName.toStdString()] = {true, SandboxMapping()};
}

void ServerConfigDialog::editWranglers()
{
    // The editor works with this dialog's request, so its commands join the same queue and the
    // results also reach onWranglersChanged here.
    EditWranglersDialog editor(this, mRequest);
    runNested(editor);
}

// Without a registered UserQuestions nobody can answer, and the question counts as rejected, so
// nothing that needs consent goes ahead.
int ServerConfigDialog::ask(MessageDialog& question)
{
    UserQuestions* questions = Seam<UserQuestions>::get();
    return questions ? questions->ask(question) : QDialog::Rejected;
}

void ServerConfigDialog::resetWatchFolders()
{
    MessageDialog question(tr("Reset Watch Folder"),
                           tr("<p>All watch folders associated with this server will be deleted.</p><p>Continue?</p>"),
                           this);
    question.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    question.mFrame->mBanner->updateStyle(false);
    question.setButtonText(QDialogButtonBox::Yes, tr("Reset"));
    question.setButtonText(QDialogButtonBox::No, tr("Cancel"));
    // The reset is queued as soon as it is confirmed and is not part of pendingChanges: it does
    // not wait for Save, and cancelling this dialog afterwards does not take it back.
    if (ask(question) == QDialog::Accepted)
        mRequest->enqueue(ServerConfigRequest::Command(ServerConfigRequest::ResetSyncFolders));
}

void ServerConfigDialog::onWatchFolderReset(bool success, const QString& message)
{
    QString text;
    if (success) {
        // The model hears of the reset before the notice below opens, so its listeners need not
        // wait for the user to close that.
        if (LocationModel* locations = LocationModel::sSingleton)
            emit locations->syncFoldersReset(mLocation->mId);
        text = tr("<p>Watch folders have been reset</p>");
    } else {
        // The message lands inside HTML text and has to be escaped like any other plain text.
        text = tr("<p>Failed to reset watch folders: %1</p>").arg(message.toHtmlEscaped());
    }
    MessageDialog notice(tr("Reset Watch Folder"), text, this);
    notice.setOkOnly();
    // The notice has nothing but OK, so the answer is of no interest.
    ask(notice);
}
