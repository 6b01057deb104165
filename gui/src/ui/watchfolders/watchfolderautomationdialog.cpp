/*
 * Shows one form for creating a watch-folder automation or editing an existing one, and runs it
 * modally. Each validated field reports to a shared MultiState, which switches the OK button. On
 * creation the form becomes a new entry that goes to the watch-folders page, and the dialog stays
 * open with its buttons off until the scheduler's queued answer for that entry arrives. On editing
 * the values are written straight into the caller's shared entry and the dialog closes without any
 * pairing. The constructor's order matters: widgets first, then connections, validators, defaults
 * and finally the values from the parameters.
 */
#include "ui/watchfolders/watchfolderautomationdialog.h"

#include "core/common/apphelpers.h"
#include "core/common/clientinfo.h"
#include "core/common/seam.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transferstatus.h"
#include "core/values/texts/ratetext.h"
#include "core/watchfolders/syncfolderscheduler.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/multistate.h"
#include "ui/common/userquestions.h"
#include "ui/common/validators/commaseparatedpathandextensionsvalidator.h"
#include "ui/common/validators/durationvalidator.h"
#include "ui/common/validators/nonemptyvalidator.h"
#include "ui/common/validators/stringlengthvalidator.h"
#include "ui/watchfolders/watchfolderswidget.h"
#include "ui_watchfolderautomationdialog.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

namespace {

// One state for each row of the field list in attachValidators, numbered 0 to 6; a new row needs a
// higher count.
constexpr int kStateCount = 7;
constexpr uint32_t kDownloadPermissions = 0x1801FFE0;
constexpr int kUploadPermissionBit = 62;
constexpr int32_t kLocalApiVersion = 47;

// The page that pairs new entries: the one the main window's navigation bar holds.
WatchFoldersWidget* watchFoldersPage()
{
    // The main window is searched first, then every top-level widget; the result is null when no
    // page exists, so callers have to check it.
    if (QMainWindow* window = zx::Application::mainWindow()) {
        if (auto* page = window->findChild<WatchFoldersWidget*>())
            return page;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* page = top->findChild<WatchFoldersWidget*>())
            return page;
    }
    return nullptr;
}

// Null both when there is no Location model and when the model does not know the id.
const Location* findLocation(const Location::ID& id)
{
    return LocationModel::sSingleton ? LocationModel::sSingleton->findById(id) : nullptr;
}

// Returns a copy, so the caller gets a usable local Location even when the model has none and one
// is made on the spot.
Location localLocation()
{
    if (const Location* local = findLocation(Location::sLocalId))
        return *local;
    return Location::makeLocal();
}

} // namespace

WatchfolderAutomationDialog::WatchfolderAutomationDialog(QWidget* parent, const Params& params)
    : QDialog(parent)
    , ui(new Ui::WatchfolderAutomationDialog)
    , mMultiState(new MultiState(kStateCount, this))
    , mParams(params)
{
    QString title = tr("Create Watch Folder Automation");
    if (mParams.mode == Edit && mParams.entry) {
        mLocation = findLocation(mParams.entry->watchLocationId);
        title = tr("Edit Watch Folder Automation");
    } else {
        mLocation = findLocation(mParams.locationId);
    }
    setWindowTitle(title);
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(true);
    buildFrame(title);
    connectControls();
    attachValidators();

    ui->urgencyComboBox->clear();
    for (const std::string& name : urgencyNames())
        ui->urgencyComboBox->addItem(QString::fromStdString(name));
    ui->urgencyComboBox->setCurrentText(QStringLiteral("medium"));
    ui->startImmediatelyCheckbox->setChecked(false);

    // Description, inclusion and exclusion may stay empty, so their states start as accepted. The
    // numbers are their rows in the field list of attachValidators and have to follow any
    // reordering there.
    for (int state : {2, 5, 6})
        mMultiState->setState(state, true);
    if (mLocation) {
        ui->serverName->setText(mLocation->mName);
        ui->serverAddress->setText(mLocation->mAddress);
    }
    ui->frequency_lineEdit->lineEdit()->setText(QStringLiteral("10m"));
    ui->expiryLineEdit->lineEdit()->setText(QStringLiteral("2w"));
    // The directions have to be in the combo box before fillFromParams, which looks up the entry's
    // direction among them. fillFromParams comes last so that an edited entry's values replace the
    // defaults set above.
    fillDirections();
    fillFromParams();
    restoreDialogGeometry(this, parent, QSize(600, 750), QSize());
}

WatchfolderAutomationDialog::~WatchfolderAutomationDialog()
{
    // The Ui object is a plain holder of widget pointers and no child of the dialog, so Qt does
    // not free it. The widgets go with their parents.
    delete ui;
}

void WatchfolderAutomationDialog::buildFrame(const QString& title)
{
    // setupUi has to run first, as it creates every widget used through ui. They are built on a
    // helper widget, and the layouts below then take the groups they need out of it.
    ui->setupUi(new QWidget(this));
    mFrame = new ScrollablePropertyWidget(title, this);
    mFrame->mContentLayout->addWidget(ui->all_controls);
    mFrame->mContentLayout->addWidget(ui->common_controls);
    mFrame->finishScroll();
    ui->buttonsGroup->setMinimumHeight(88);
    // The buttons go into the main layout and not into the content layout, which keeps them apart
    // from the controls that scroll.
    mFrame->mMainLayout->addWidget(ui->buttonsGroup);
    setLayout(mFrame->mMainLayout);
    AppTheme::setPrimaryStyle(ui->buttons->button(QDialogButtonBox::Ok));
}

// Ties each field to its validator and to one state of mMultiState. The row number in the list is
// the state number, so the order of the rows is shared with kStateCount and with the states the
// constructor presets.
void WatchfolderAutomationDialog::attachValidators()
{
    struct Field {
        ValidatedLineEditWidget* edit;
        Validator* validator;
        QString placeholder;
        QString toolTip;
    };
    auto* description = new StringLengthValidator(this);
    description->mMaxLength = 140;
    auto* frequency = new DurationValidator(this);
    frequency->mRequiredMessage = tr("Enter the time interval of watch folder synchronization.");
    const QList<Field> fields = {
        {ui->serverWatchfolderPath_LineEdit, new NonEmptyValidator(this), QString(),
         tr("<p>Indicates the remote folder to watch.</p>")},
        {ui->ServerConnectedFolder_LineEdit, new NonEmptyValidator(this), QString(),
         tr("<p>Specifies the local folder to connect with the remote watch folder.</p>")},
        {ui->serverDescription_LineEdit, description, tr("Enter a brief description of the automation"),
         tr("<p>Enter a brief description of the files that will be watched by the servers.</p>")},
        {ui->frequency_lineEdit, frequency, QString(),
         tr("<p>Specifies how long it will wait to trigger transfers. The duration is a number optionally followed by m "
            "(minutes), h (hours), d (days). If no units are specified, minutes are used.</p>")},
        {ui->expiryLineEdit, new DurationValidator(this), tr("Does not expire"),
         tr("<p>Specifies how long the watch folder remains valid. Empty indicates permanent. The duration is a number "
            "optionally followed by m (minutes), h (hours), d (days). If no units are specified, days are used.</p>")},
        {ui->inclusionLineEdit, new CommaSeparatedPathAndExtensionsValidator(this), tr("all file types"), QString()},
        {ui->exclusionLineEdit, new CommaSeparatedPathAndExtensionsValidator(this), tr("no exclusions"), QString()},
    };
    for (int state = 0; state < fields.size(); ++state) {
        const Field& field = fields[state];
        // Both signals are connected before setValidator, so a verdict given while the validator
        // is being attached is not lost. The row number is captured by value because the loop
        // variable changes.
        connect(field.validator, &Validator::accepted, mMultiState, [this, state] { mMultiState->setState(state, true); });
        connect(field.validator, &Validator::rejected, mMultiState, [this, state] { mMultiState->setState(state, false); });
        field.edit->lineEdit()->setPlaceholderText(field.placeholder);
        if (!field.toolTip.isEmpty())
            field.edit->setToolTip(field.toolTip);
        field.edit->setValidator(field.validator);
    }
}

void WatchfolderAutomationDialog::connectControls()
{
    QPushButton* ok = ui->buttons->button(QDialogButtonBox::Ok);
    connect(ui->serverConnectedFolder_pushButton, &QPushButton::clicked, this,
            &WatchfolderAutomationDialog::browseConnectedFolder);
    connect(ok, &QPushButton::clicked, this, &WatchfolderAutomationDialog::onAccept);
    connect(ui->buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    connect(mMultiState, &MultiState::accepted, ok, &QWidget::setEnabled);
    // OK starts disabled and is switched by MultiState from then on, which is why this connection
    // is made before the validators are attached.
    ok->setEnabled(false);
    // Queued, so the answer is handled from the event loop: even if the scheduler answers during
    // pairWatchFolder, acceptCreate has finished by then.
    if (SyncFolderScheduler* scheduler = SyncFolderScheduler::sSingleton)
        connect(scheduler, &SyncFolderScheduler::watchFolderPaired, this,
                &WatchfolderAutomationDialog::onWatchFolderPaired, Qt::QueuedConnection);
}

// Offers the directions the login's permissions allow. The item data, 0 for download and 1 for
// upload, is what the entry stores as its direction; the texts and their order may change, but
// these numbers may not.
void WatchfolderAutomationDialog::fillDirections()
{
    if (!mLocation)
        return;
    const uint64_t permissions = mLocation->mPermissions;
    // Every bit of the mask is needed. Permissions of 0x0801FFE0 miss one of them, so the
    // comparison fails and download is not offered.
    const bool download = (uint32_t(permissions) & kDownloadPermissions) == kDownloadPermissions;
    // Tested on the full 64-bit value, since the 32-bit cast used for the download mask would cut
    // this bit off.
    const bool upload = permissions & (uint64_t(1) << kUploadPermissionBit);
    // These two texts are not translated.
    if (download)
        ui->direction_comboBox->addItem(QStringLiteral("Download from watch folder to connected folder"), 0);
    if (upload)
        ui->direction_comboBox->addItem(QStringLiteral("Upload from connected folder to watch folder"), 1);
    showMissingDirections(download, upload);
}

// A direction the login may not use is left out of the list; the note under it says which right
// the server withholds, so that the user knows whom to ask.
void WatchfolderAutomationDialog::showMissingDirections(bool download, bool upload)
{
    // Relies on fillDirections having checked mLocation, which is used below without a test.
    auto* note = new QLabel(this);
    note->setObjectName(QStringLiteral("directionNote"));
    note->setWordWrap(true);
    note->setProperty("compactStyle", true);
    ui->verticalLayout_7->addWidget(note);
    // A token login keeps its token as the user name: it is never shown.
    const QString who = mLocation->mLogin.tokenAuth()
        ? tr("The link's login on %1").arg(mLocation->mName)
        : tr("The user %1 on %2").arg(QString::fromStdString(mLocation->mLogin.user()), mLocation->mName);
    // The case of both rights missing is tested first, so the later branches mean that exactly one
    // is missing: with download true and upload false the second text is shown.
    if (!download && !upload)
        note->setText(tr("%1 has neither the download nor the upload right: no direction can be offered.").arg(who));
    else if (!upload)
        note->setText(tr("Upload is not offered: %1 lacks the upload right.").arg(who));
    else if (!download)
        note->setText(tr("Download is not offered: %1 lacks the download rights.").arg(who));
    // With both rights the note has no text and stays hidden.
    note->setVisible(!download || !upload);
}

// Create modes take only the path from the parameters. Edit mode needs a non-null entry, which
// createWatchFolderAutomation checks before it builds the dialog.
void WatchfolderAutomationDialog::fillFromParams()
{
    if (mParams.mode != Edit) {
        ui->serverWatchfolderPath_LineEdit->lineEdit()->setText(mParams.path);
        if (mParams.mode == CreateOptional)
            ui->buttons->button(QDialogButtonBox::Cancel)->setText(tr("Skip"));
        return;
    }
    const WatchFolderEntry& e = *mParams.entry;
    ui->serverWatchfolderPath_LineEdit->lineEdit()->setText(e.watchFolder);
    ui->ServerConnectedFolder_LineEdit->lineEdit()->setText(e.localFolder);
    // The two folders identify the pairing and are fixed once it exists; acceptEdit does not read
    // these fields back.
    ui->serverWatchfolderPath_LineEdit->setEnabled(false);
    ui->ServerConnectedFolder_LineEdit->setEnabled(false);
    ui->serverConnectedFolder_pushButton->setEnabled(false);
    ui->serverDescription_LineEdit->lineEdit()->setText(e.description);
    // findData gives -1 when the login may no longer use the entry's direction. The combo box then
    // has no selection, and acceptEdit keeps the old direction.
    ui->direction_comboBox->setCurrentIndex(ui->direction_comboBox->findData(e.direction));
    ui->frequency_lineEdit->lineEdit()->setText(e.intervalStr);
    ui->expiryLineEdit->lineEdit()->setText(e.durationStr);
    ui->enableCheckBox->setChecked(e.enabled);
    ui->transferFilesIndividuallyFlag->setChecked(e.transferFilesIndividually);
    ui->doNotResendCheckBox->setChecked(e.ignoreSentFiles);
    ui->passSrcDeletionCheckBox->setChecked(e.propagateSrcDeletion);
    ui->exclusionLineEdit->lineEdit()->setText(e.excludePattern);
    ui->inclusionLineEdit->lineEdit()->setText(e.includePattern);
    ui->urgencyComboBox->setCurrentText(e.urgency);
}

// An empty field counts as 10m, that is 600 seconds. A number without a unit is in minutes, so 15
// gives 900.
int WatchfolderAutomationDialog::frequencySeconds() const
{
    const QString text = ui->frequency_lineEdit->lineEdit()->text();
    return parseDuration(text.isEmpty() ? QStringLiteral("10m") : text, QLatin1Char('m'));
}

// Zero stands for no expiry and comes from an empty field. A number without a unit is in days
// here, unlike the frequency: 3 gives 259200 seconds.
int WatchfolderAutomationDialog::expirySeconds() const
{
    const QString text = ui->expiryLineEdit->lineEdit()->text();
    return text.isEmpty() ? 0 : parseDuration(text, QLatin1Char('d'));
}

void WatchfolderAutomationDialog::onAccept()
{
    // CreateOptional takes the same path as Create; it differs only in the text of the Cancel
    // button.
    if (mParams.mode == Edit)
        acceptEdit();
    else
        acceptCreate();
}

// Keeps the interval both as typed, to fill the form again on a later edit, and in seconds for the
// timer. Description, direction and expiry are left to the callers because the two modes treat
// them differently.
void WatchfolderAutomationDialog::readCommonFields(WatchFolderEntry& e) const
{
    e.intervalStr = ui->frequency_lineEdit->lineEdit()->text();
    e.interval = uint32_t(frequencySeconds());
    e.enabled = ui->enableCheckBox->isChecked();
    e.transferFilesIndividually = ui->transferFilesIndividuallyFlag->isChecked();
    e.ignoreSentFiles = ui->doNotResendCheckBox->isChecked();
    e.propagateSrcDeletion = ui->passSrcDeletionCheckBox->isChecked();
    e.excludePattern = ui->exclusionLineEdit->lineEdit()->text();
    e.includePattern = ui->inclusionLineEdit->lineEdit()->text();
    e.urgency = ui->urgencyComboBox->currentText();
    e.startImmediately = ui->startImmediatelyCheckbox->isChecked();
}

// Writes into the entry the caller passed in, so every holder of the pointer sees the new values.
// A caller that wants to compare them with the old ones has to copy those before the dialog runs.
void WatchfolderAutomationDialog::acceptEdit()
{
    WatchFolderEntry& e = *mParams.entry;
    e.description = ui->serverDescription_LineEdit->lineEdit()->text();
    const QVariant direction = ui->direction_comboBox->currentData();
    // Without a selection the data is invalid and toInt would give 0, silently turning the entry
    // into a download.
    if (direction.isValid())
        e.direction = direction.toInt();
    const QString expiryText = ui->expiryLineEdit->lineEdit()->text();
    // Only a changed text moves the expiry; saving an edit of other fields does not prolong the
    // entry's life.
    if (expiryText != e.durationStr) {
        e.durationStr = expiryText;
        const int64_t expiry = expirySeconds();
        // The new life time counts from the moment of the edit.
        const int64_t lived = e.createTime.secsTo(QDateTime::currentDateTimeUtc());
        // The duration is counted from createTime, so the time already lived is added. An entry
        // created 5 days ago and set to 3d gets 432000 + 259200 = 691200 seconds, 8 days in all,
        // and ends 3 days from now. Zero is kept as it is, since adding to it would make a
        // permanent entry expire.
        e.duration = expiry == 0 ? 0 : uint32_t(expiry + lived);
    }
    readCommonFields(e);
    accept();
}

void WatchfolderAutomationDialog::acceptCreate()
{
    if (!mLocation)
        return;
    // Both buttons stay off until onWatchFolderPaired, so a second click cannot build and pair
    // another entry meanwhile.
    setButtonsEnabled(false);
    auto entry = std::make_shared<WatchFolderEntry>();
    const Location local = localLocation();
    entry->watchLocationId = mLocation->mId;
    entry->localLocationId = Location::sLocalId;
    entry->watchUid = mLocation->mServerUid;
    entry->localUid = ClientInfo::sClientId;
    entry->watchUserId = mLocation->mUserId;
    entry->localUserId = local.mUserId;
    entry->watchApiVersion = mLocation->mApiVersion;
    entry->localApiVersion = kLocalApiVersion;
    entry->watchUserName = QString::fromStdString(LoginCredentials(mLocation->mLogin).user());
    entry->localUserName = QString::fromStdString(LoginCredentials(local.mLogin).user());
    entry->watchFolder = ui->serverWatchfolderPath_LineEdit->lineEdit()->text();
    entry->localFolder = ui->ServerConnectedFolder_LineEdit->lineEdit()->text();
    const QString description = ui->serverDescription_LineEdit->lineEdit()->text();
    // An empty description gets a default from the Location's name and the folder: for Store and
    // /in it reads Watching Store /in.
    entry->description =
        description.isEmpty() ? QStringLiteral("Watching %1 %2").arg(mLocation->mName, entry->watchFolder) : description;
    entry->createTime = QDateTime::currentDateTimeUtc();
    entry->direction = ui->direction_comboBox->currentData().toInt();
    entry->durationStr = ui->expiryLineEdit->lineEdit()->text();
    entry->duration = uint32_t(expirySeconds());
    readCommonFields(*entry);
    // Kept before the pairing starts, because onWatchFolderPaired recognises its answer by this
    // pointer.
    mEntry = entry;
    if (WatchFoldersWidget* page = watchFoldersPage())
        page->pairWatchFolder(entry);
}

void WatchfolderAutomationDialog::onWatchFolderPaired(bool success, const QString& message,
                                                      const WatchFolderEntryPtr& entry)
{
    // The scheduler's signal may concern another pairing, so only the very entry this dialog built
    // counts. In edit mode mEntry stays null and every answer is ignored.
    if (!entry || entry != mEntry)
        return;
    // Done for both outcomes: after a failure the dialog stays open with the user's input, and OK
    // builds a fresh entry for the next attempt.
    setButtonsEnabled(true);
    if (success) {
        accept();
        return;
    }
    UserQuestions* questions = Seam<UserQuestions>::get();
    if (!questions)
        return;
    // The server's text is shown as text, never as markup.
    MessageDialog notice(tr("Create Watch Folder Automation Failed"),
                         QStringLiteral("<p>%1</p>").arg(message.toHtmlEscaped()), this);
    notice.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    notice.mFrame->mBanner->updateStyle(false);
    notice.setOkOnly();
    questions->ask(notice);
}

void WatchfolderAutomationDialog::browseConnectedFolder()
{
    UserQuestions* questions = Seam<UserQuestions>::get();
    if (!questions)
        return;
    const QString folder = questions->chooseFolder(this, tr("Select Connected Folder"), homeDirectory());
    // An empty result means no folder was chosen, and the text already in the field is kept.
    if (!folder.isEmpty())
        ui->ServerConnectedFolder_LineEdit->lineEdit()->setText(folder);
}

void WatchfolderAutomationDialog::setButtonsEnabled(bool enabled)
{
    // Switching the buttons back on does not bypass the validators: OK also needs every state to
    // be accepted.
    ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(enabled && mMultiState->isAccepted());
    ui->buttons->button(QDialogButtonBox::Cancel)->setEnabled(enabled);
}

int createWatchFolderAutomation(const WatchfolderAutomationDialog::Params& params, QString& message)
{
    // A free function has no tr(), so the translation context is named by hand and has to match
    // the dialog's class name.
    const QString cancelled = QCoreApplication::translate("WatchfolderAutomationDialog",
                                                          "Watch folder automation setup cancelled.");
    const bool edit = params.mode == WatchfolderAutomationDialog::Edit;
    // An edited entry brings its own Location; params.locationId is only filled for the create
    // modes.
    const Location::ID id = edit && params.entry ? params.entry->watchLocationId : params.locationId;
    if ((edit && !params.entry) || !findLocation(id)) {
        // The Location went from the list while the request was on its way.
        message = cancelled;
        return 1;
    }
    // Lives until the function returns, so it covers the whole run of exec.
    ModalDimmer dimmer;
    WatchfolderAutomationDialog dialog(zx::Application::mainWindow(), params);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    message = accepted ? QCoreApplication::translate("WatchfolderAutomationDialog",
                                                     "Watch folder automation created successfully.")
                       : cancelled;
    return accepted ? 0 : 1;
}
