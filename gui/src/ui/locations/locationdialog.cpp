/*
 * Edits a private copy of a Location in a modal form and hands it back once the user saves.
 * runEditor executes the dialog in a loop: a request handler sets a flag and hides the form, which
 * ends exec, and the loop then makes that side trip and shows the same form again, except after
 * the console, which ends editing. Validators and the identity check report into mFieldStates,
 * which controls Save. A fetched certificate needs the user's consent before it reaches mIdentity,
 * and fillLocation carries the form and mIdentity into a Location.
 */
#include "ui/locations/locationdialog.h"

#include "arch/Logger.h"
#include "core/common/localserver.h"
#include "core/common/seam.h"
#include "core/locations/certificatesummary.h"
#include "core/locations/focuswatcher.h"
#include "core/locations/identityfetcher.h"
#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"
#include "core/values/texts/ratetext.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/multistate.h"
#include "ui/common/userquestions.h"
#include "ui/common/validators/locationnamevalidator.h"
#include "ui/common/validators/hostnamevalidator.h"
#include "ui/common/validators/portvalidator.h"
#include "ui/common/validators/ratevalidator.h"
#include "ui/locations/editordialogsize.h"
#include "ui/locations/setlocationidentitydialog.h"
#include "ui_locationdialog.h"
#include "widgets/src/apptheme.h"
#include "widgets/src/throbber.h"

#include <QPushButton>
#include <QSpacerItem>

#include <cmath>

namespace {

// These values are slots in mFieldStates, which is built with 6 of them. The first five are also
// rows of the table in makeValidators, so both orders must stay the same.
enum FieldState { NameState = 0, AddressState, PortState, IncomingState, OutgoingState, IdentityState };

constexpr uint32_t kPreserveMTime = 4;
constexpr uint32_t kCopyNewer = 8;
constexpr uint32_t kSkipErrorFiles = 16;

// A negative rate stands for "auto"; zero is formatted as a number.
QString rateFieldText(zx::velmorant::SendRate rate)
{
    return rate.value < 0 ? QStringLiteral("auto") : formatBandwidth(rate, 0);
}

// NaN counts as different even from another NaN, so a rate that parses to NaN shows up as a change
// in hasChanges.
bool sameRate(double a, double b)
{
    return !std::isnan(a) && !std::isnan(b) && a == b;
}

QString buildText(uint32_t build)
{
    return build == 0 ? QStringLiteral("dev") : QString::number(build);
}

// Just these two spellings match, with case, after trimming: " localhost " is loopback, while
// "LOCALHOST" and "::1" are treated as remote.
bool isLoopbackName(const QString& address)
{
    const QString trimmed = address.trimmed();
    return trimmed == QLatin1String("localhost") || trimmed == QLatin1String("127.0.0.1");
}

} // namespace

// The window that carries out the trip is reached through the seam. With none installed the
// request is logged and dropped, and runEditor goes on as if the trip had been made.
void LocationDialog::runSideTrip(SideTrip trip, const Location& location, QWidget* parent)
{
    if (LocationSideTrips* trips = Seam<LocationSideTrips>::get())
        trips->take(trip, location, parent);
    else
        LOG_WARNING("No window is installed for a Location's side trip %d.", int(trip));
}

// The order matters. buildFrame creates the widgets that all later steps use, and loadFields comes
// last because it already emits identityChanged and may start a fetch, which needs the connections
// and mThrobber in place.
LocationDialog::LocationDialog(const Location& location, const QString& currentName, int editing, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::LocationDialog>())
    , mEditing(editing)
    , mLocation(location)
{
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(true);
    mFieldStates = new MultiState(6, this);

    buildFrame();
    placeEditorDialog(this, parent);
    connect(ui->configureServerButton, &QToolButton::clicked, this, &LocationDialog::requestConfig);

    makeValidators(currentName);
    connect(this, &LocationDialog::identityChanged, this,
            [this](bool valid) { mFieldStates->setState(IdentityState, valid); });

    // Row and value differ here: row 0 holds 1 and row 1 holds 0. Read the item data, not the
    // index, when the option itself is wanted.
    ui->symlinkOptions->addItem(QStringLiteral("Copy contents"), 1);
    ui->symlinkOptions->addItem(QStringLiteral("Ignore"), 0);
    ui->transportOptions->addItem(tr("UDP"), QStringLiteral("udp"));
    ui->transportOptions->addItem(tr("TCP"), QStringLiteral("tcp"));
    ui->symlinkOptions->setCurrentIndex(0);
    ui->transportOptions->setCurrentIndex(0);

    ui->bandwidthWidget->setVisible(!mLocation.mAutoBandwidth);
    connect(ui->autoBandwidth, &QCheckBox::toggled, this, &LocationDialog::onAutoBandwidthToggled);
    QPushButton* save = ui->buttons->button(QDialogButtonBox::Save);
    connect(mFieldStates, &MultiState::accepted, save, &QPushButton::setEnabled);
    save->setEnabled(false);

    mThrobber = new zx::Throbber(0, this);
    mThrobber->attachLabel(ui->validateHostFetchThrobber);
    ui->validateHostFetchThrobber->hide();
    // Plain text keeps a version string that came from a server from being read as markup.
    ui->validateHostFetchLabel->setTextFormat(Qt::PlainText);
    ui->validateHostErrorLabel->setTextFormat(Qt::PlainText);
    ui->serverVersionValue->setTextFormat(Qt::PlainText);

    connect(ui->locationAddress->lineEdit(), &QLineEdit::textChanged, this, &LocationDialog::onAddressTextChanged);
    connect(ui->setIdentityButton, &QToolButton::clicked, this, &LocationDialog::requestIdentity);
    connect(ui->validateHost, &QCheckBox::toggled, ui->setIdentityButton, &QWidget::setEnabled);
    connect(ui->validateHost, &QCheckBox::toggled, this, &LocationDialog::updateIdentityState);
    // clicked comes from the user alone, while toggled also follows setChecked. Using toggled here
    // would end the address following as soon as onAddressTextChanged moved the box itself.
    connect(ui->validateHost, &QCheckBox::clicked, this, &LocationDialog::onValidateHostClicked);
    // Leaving the address or the port field triggers the fetch, so a half-typed host name is not
    // contacted at each key press.
    connect(new FocusWatcher(ui->locationAddress->lineEdit()), &FocusWatcher::focusChanged, this,
            &LocationDialog::autoFetchIdentity);
    connect(new FocusWatcher(ui->locationPort->lineEdit()), &FocusWatcher::focusChanged, this,
            &LocationDialog::autoFetchIdentity);

    makeLinks();

    // Closing through the frame discards the edits without a question; Cancel goes through
    // confirmCancel, which may offer to apply them.
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &LocationDialog::confirmCancel);
    // The signal is emitted before exec returns, so mLocation already holds the form's values when
    // runEditor copies it. Until then it keeps the values the editor was opened with, which Reset
    // and hasChanges rely on.
    connect(this, &QDialog::accepted, this, [this] { fillLocation(mLocation); });

    loadFields();
}

// A fetch still running reports to nobody once the editor is gone; it ends on its own.
LocationDialog::~LocationDialog() = default;

void LocationDialog::buildFrame()
{
    // The generated form is built on a helper widget owned by the dialog; its sections and button
    // row are then moved into the frame's layouts, which become the dialog's own.
    ui->setupUi(new QWidget(this));
    // The section bands keep their height: a short form (Local has no server fields) leaves its
    // spare room below the fields, not in an empty band.
    for (QWidget* band : {ui->serverBanner, ui->administrationBanner})
        band->setMaximumHeight(band->minimumHeight());
    mFrame = new ScrollablePropertyWidget(tr("Location"), this);
    mFrame->mContentLayout->addWidget(ui->ServerSection);
    mFrame->mContentLayout->addWidget(ui->AdministrationSection);
    mFrame->finishScroll();
    mFrame->mMainLayout->addWidget(ui->buttonsGroup);
    setLayout(mFrame->mMainLayout);
}

void LocationDialog::makeValidators(const QString& currentName)
{
    auto* name = new LocationNameValidator(this);
    name->mOtherNames.clear();
    // Without a LocationModel the validator gets an empty list of other names.
    if (LocationModel::sSingleton)
        name->mOtherNames = LocationModel::sSingleton->locationNames();
    name->mCurrentName = currentName;
    name->mRequiredMessage = tr("Enter a location name.");
    auto* address = new HostNameValidator(this);
    address->mRequiredMessage = tr("Enter a server host name or IP address.");
    auto* port = new PortValidator(this);
    port->mMinimum = 1;
    port->mAllowZero = false;
    port->mRequiredMessage = tr("Enter the server's API port number (1-65535 inclusive).");
    auto* incoming = new RateValidator(this);
    auto* outgoing = new RateValidator(this);

    const std::pair<ValidatedLineEditWidget*, Validator*> fields[] = {
        {ui->locationName, name},
        {ui->locationAddress, address},
        {ui->locationPort, port},
        {ui->incomingBandwidth, incoming},
        {ui->outgoingBandwidth, outgoing},
    };
    for (const auto& [field, validator] : fields)
        field->setValidator(validator);
    // The state doubles as the row: PortState is 2 and fields[2] is the port. IdentityState lies
    // beyond the loop, as identityChanged sets it.
    for (int state = NameState; state <= OutgoingState; ++state) {
        Validator* validator = fields[state].second;
        connect(validator, &Validator::accepted, this, [this, state] { mFieldStates->setState(state, true); });
        connect(validator, &Validator::rejected, this, [this, state] { mFieldStates->setState(state, false); });
    }
}

void LocationDialog::makeLinks()
{
    const QString linkTemplate = QStringLiteral(
        "<a href=\"%1\"><span style=\"text-decoration: underline; color: $UI_2;\">%2</span></a>");
    // The href makes the text clickable but selects nothing: each label has its own connection,
    // and the slots ignore the activated link.
    const std::pair<QLabel*, std::pair<const char*, QString>> links[] = {
        {ui->resetLink, {"reset", tr("Reset")}},
        {ui->testLink, {"test", tr("Test Connection")}},
        {ui->configLink, {"config", tr("Config")}},
        {ui->connectionConsole, {"console", tr("Console")}},
    };
    for (const auto& [label, link] : links) {
        label->setTextFormat(Qt::RichText);
        label->setText(AppTheme::prepareStyleSheet(linkTemplate.arg(QLatin1String(link.first), link.second)));
    }
    connect(ui->resetLink, &QLabel::linkActivated, this, &LocationDialog::loadFields);
    connect(ui->testLink, &QLabel::linkActivated, this, &LocationDialog::requestTest);
    connect(ui->configLink, &QLabel::linkActivated, this, &LocationDialog::requestConfig);
    connect(ui->connectionConsole, &QLabel::linkActivated, this, &LocationDialog::requestConsole);
}

void LocationDialog::setToolTips()
{
    const std::pair<QWidget*, int> tips[] = {
        {ui->locationName, 49},       {ui->locationAddress, 35},   {ui->locationPort, 36},
        {ui->locationUsername, 51},   {ui->locationPassword, 50},  {ui->validateHost, 52},
        {ui->setIdentityButton, 53},  {ui->symlinkOptions, 73},    {ui->preserveMTimeFlag, 58},
        {ui->copyNewerFlag, 10},      {ui->skipErrorFilesFlag, 72}, {ui->transferFilesIndividuallyFlag, 85},
        {ui->resetLink, 21},
        {ui->buttons->button(QDialogButtonBox::Save), 22},
        {ui->buttons->button(QDialogButtonBox::Cancel), 20},
    };
    for (const auto& [widget, key] : tips)
        widget->setToolTip(toolTipText(key));
}

// Runs at construction and again for Reset, where it overwrites unsaved edits with mLocation,
// including an identity accepted since the editor opened.
void LocationDialog::loadFields()
{
    const bool local = mLocation.mLocal;
    const bool temporary = mLocation.mTransient;
    const bool token = mLocation.mLogin.mTokenAuth;

    ui->hostWidget->setVisible(!local);
    ui->autoBandwidth->setVisible(local);
    ui->AdministrationSection->setVisible(!local && !token);
    ui->configLink->setVisible(!local && !token);
    // A temporary or token Location has its address and port fixed; hasChanges skips them while
    // they are disabled.
    ui->locationAddress->setEnabled(!temporary && !token);
    ui->locationPort->setEnabled(!temporary && !token);
    ui->locationUsername->setVisible(!token);
    if (token) {
        ui->locationAuthLabel->setText(tr("Password"));
        // A resized spacer has no effect until its layout is invalidated. Reset need not undo
        // this, because no field of the form changes the token mode.
        ui->authSpacer->changeSize(0, 0, QSizePolicy::Ignored, QSizePolicy::Ignored);
        ui->horizontalLayout_auth->invalidate();
    }

    ui->autoBandwidth->setChecked(mLocation.mAutoBandwidth);
    // setChecked emits toggled only when the box changes, so the direct call covers a box that
    // already had the right state.
    onAutoBandwidthToggled(ui->autoBandwidth->isChecked());
    ui->incomingBandwidth->lineEdit()->setText(rateFieldText(mLocation.mIncomingBandwidth));
    ui->outgoingBandwidth->lineEdit()->setText(rateFieldText(mLocation.mOutgoingBandwidth));
    ui->locationName->lineEdit()->setText(mLocation.mName);
    ui->locationAddress->lineEdit()->setText(mLocation.mAddress);
    ui->locationPort->lineEdit()->setText(QString::number(mLocation.mApiControlPort));
    loadServerVersion();
    ui->locationUsername->setText(QString::fromStdString(mLocation.mLogin.mUser));
    ui->locationPassword->setEncryptedValue(mLocation.mLogin.mPassword);
    setToolTips();

    int symlinkIndex = ui->symlinkOptions->currentIndex();
    // The row is found by its data: a stored 0 selects row 1, "Ignore". A value that no row holds
    // selects row 0.
    if (mLocation.mUseCustomSymlinkOptions) {
        symlinkIndex = 0;
        for (int row = 0; row < ui->symlinkOptions->count(); ++row) {
            if (ui->symlinkOptions->itemData(row).toUInt() == mLocation.mSymlinkOptions)
                symlinkIndex = row;
        }
    }
    ui->symlinkOptions->setCurrentIndex(symlinkIndex);
    mInitialSymlinkIndex = ui->symlinkOptions->currentIndex();
    // A transport that is not in the list, compared with case, falls back to row 0, UDP.
    const int transport = ui->transportOptions->findData(mLocation.mTransport, Qt::UserRole, Qt::MatchExactly
                                                                                              | Qt::MatchCaseSensitive);
    ui->transportOptions->setCurrentIndex(transport < 0 ? 0 : transport);

    ui->preserveMTimeFlag->setChecked(mLocation.mTransferFlags & kPreserveMTime);
    ui->copyNewerFlag->setChecked(mLocation.mTransferFlags & kCopyNewer);
    ui->skipErrorFilesFlag->setChecked(mLocation.mTransferFlags & kSkipErrorFiles);
    ui->transferFilesIndividuallyFlag->setChecked(mLocation.mTransferFilesIndividually);

    // This must follow the address text. On Reset, onAddressTextChanged may have cleared mIdentity
    // and moved the box, and these lines bring the stored values back.
    mIdentity = mLocation.mHostIdentity;
    ui->validateHost->setChecked(mLocation.mVerifyHostIdentity);
    ui->setIdentityButton->setEnabled(ui->validateHost->isChecked());

    // With neither address nor identity, the validation box follows what is typed. When mEditing
    // is nonzero, automatic fetching is limited to that blank case, so opening an existing
    // Location with an address does not contact its server by itself.
    const bool blank = ui->locationAddress->lineEdit()->text().isEmpty() && mIdentity.isEmpty();
    mFollowAddress = blank;
    mAutoFetchIdentity = mEditing ? blank : true;
    updateIdentityState();
    // Passing false acts as if focus had just left the fields, so a Location that arrives with its
    // address filled in can be fetched at once.
    autoFetchIdentity(false);
}

void LocationDialog::loadServerVersion()
{
    if (mLocation.mServerVersion.isEmpty()) {
        ui->serverVersionValue->setText(tr("Not connected"));
        ui->serverVersionValue->setToolTip(
            tr("This location's server version is read from the server itself when the client connects to it."));
        return;
    }
    // Revision 0 is shown as "dev": version 3.1 gives "3.1  (dev)", and with revision 57 it gives
    // "3.1  (57)".
    const QString build = buildText(mLocation.mServerRevision);
    ui->serverVersionValue->setText(QStringLiteral("%1  (%2)").arg(mLocation.mServerVersion, build));
    ui->serverVersionValue->setToolTip(
        tr("Server %1, build %2, API version %3").arg(mLocation.mServerVersion, build).arg(mLocation.mApiVersion));
}

// Hidden rate fields count as valid, so bad text left in them cannot block Save. When they return,
// their present text is judged here, since no text change would make the validators report.
void LocationDialog::onAutoBandwidthToggled(bool on)
{
    ui->bandwidthWidget->setVisible(!on);
    if (on) {
        mFieldStates->setState(IncomingState, true);
        mFieldStates->setState(OutgoingState, true);
        return;
    }
    mFieldStates->setState(IncomingState, ui->incomingBandwidth->lineEdit()->hasAcceptableInput());
    mFieldStates->setState(OutgoingState, ui->outgoingBandwidth->lineEdit()->hasAcceptableInput());
}

// With the first and third boxes ticked the result is 4 | 16 = 20.
uint32_t LocationDialog::transferFlagsFromBoxes() const
{
    return (ui->preserveMTimeFlag->isChecked() ? kPreserveMTime : 0) | (ui->copyNewerFlag->isChecked() ? kCopyNewer : 0)
        | (ui->skipErrorFilesFlag->isChecked() ? kSkipErrorFiles : 0);
}

// The target is mLocation on accept and a new Location for side trips. A new one receives just
// what is set here, so mId and the server version keep their defaults.
void LocationDialog::fillLocation(Location& target)
{
    const QByteArray password = ui->locationPassword->encryptedValue();
    const std::string user = ui->locationUsername->text().toStdString();
    // The token mode has no field in the form, so it comes from mLocation; a new target would not
    // know it.
    const LoginCredentials login(mLocation.mLogin.mTokenAuth, user, std::string(), password);
    target.mName = ui->locationName->lineEdit()->text();
    target.mAddress = ui->locationAddress->lineEdit()->text();
    // Text that is no number gives 0. A side trip can meet this, because it does not wait for the
    // fields to be valid.
    target.mApiControlPort = uint16_t(ui->locationPort->lineEdit()->text().toUInt());
    target.mAutoBandwidth = ui->autoBandwidth->isChecked();
    // For the local Location this acts beyond the target: the local server's limits are switched
    // on when automatic bandwidth is off, and off when it is on.
    if (Location::isLocalId(target.mId) && LocalServer::sSingleton)
        LocalServer::sSingleton->setBandwidthLimitsActive(!target.mAutoBandwidth);
    target.setIncomingBandwidth(parseBandwidth(ui->incomingBandwidth->lineEdit()->text()));
    target.setOutgoingBandwidth(parseBandwidth(ui->outgoingBandwidth->lineEdit()->text()));
    target.mLogin = login;
    target.mVerifyHostIdentity = ui->validateHost->isChecked();
    target.mHostIdentity = mIdentity;
    // The option becomes a custom one only if the row differs from the one loaded, so saving other
    // edits leaves a Location on its default.
    if (ui->symlinkOptions->currentIndex() != mInitialSymlinkIndex) {
        target.mSymlinkOptions = ui->symlinkOptions->currentData().toUInt();
        target.mUseCustomSymlinkOptions = true;
    }
    target.mTransferFlags = transferFlagsFromBoxes();
    target.mTransferFilesIndividually = ui->transferFilesIndividuallyFlag->isChecked();
    target.setTransport(ui->transportOptions->currentData().toString());
}

// Fields that are hidden or disabled for this kind of Location are skipped, as the user could not
// edit them. isVisibleTo tells whether a field would show with the dialog, so the answer does not
// depend on the dialog being on screen.
bool LocationDialog::hasChanges() const
{
    if (ui->autoBandwidth->isVisibleTo(this) && ui->autoBandwidth->isChecked() != mLocation.mAutoBandwidth)
        return true;
    if (ui->bandwidthWidget->isVisibleTo(this)) {
        if (!sameRate(parseBandwidth(ui->incomingBandwidth->lineEdit()->text()).value, mLocation.mIncomingBandwidth.value)
            || !sameRate(parseBandwidth(ui->outgoingBandwidth->lineEdit()->text()).value,
                         mLocation.mOutgoingBandwidth.value))
            return true;
    }
    if (ui->hostWidget->isVisibleTo(this)) {
        if (ui->locationName->lineEdit()->text() != mLocation.mName)
            return true;
        if (ui->locationAddress->isEnabled() && ui->locationAddress->lineEdit()->text() != mLocation.mAddress)
            return true;
        if (ui->locationPort->isEnabled()
            && uint16_t(ui->locationPort->lineEdit()->text().toUInt()) != mLocation.mApiControlPort)
            return true;
        if (ui->locationUsername->isVisibleTo(this)
            && ui->locationUsername->text().toStdString() != mLocation.mLogin.mUser)
            return true;
        // Protected forms differ for each protection; compare what they protect.
        const QByteArray password = ui->locationPassword->encryptedValue();
        if (password != mLocation.mLogin.mPassword && !PrivateString::equal(password, mLocation.mLogin.mPassword))
            return true;
        if (ui->validateHost->isChecked() != mLocation.mVerifyHostIdentity || mLocation.mHostIdentity != mIdentity)
            return true;
    }
    if (ui->symlinkOptions->currentData().toUInt() != mLocation.mSymlinkOptions)
        return true;
    // Only bits that have a box are compared. A stored 44 (4 + 8 + 32) is masked to 12 and equals
    // the first two boxes ticked.
    if (transferFlagsFromBoxes() != (mLocation.mTransferFlags & (kPreserveMTime | kCopyNewer | kSkipErrorFiles))
        || ui->transferFilesIndividuallyFlag->isChecked() != mLocation.mTransferFilesIndividually)
        return true;
    return ui->transportOptions->currentData().toString() != mLocation.mTransport;
}

// With no UserQuestions installed the answer is Rejected, so both callers take it as a no: changes
// are dropped and a certificate is not pinned.
int LocationDialog::ask(MessageDialog& question)
{
    UserQuestions* questions = Seam<UserQuestions>::get();
    return questions ? questions->ask(question) : QDialog::Rejected;
}

void LocationDialog::confirmCancel()
{
    // While Save is disabled the form could not be applied, so it closes without offering that,
    // just as it does when nothing changed.
    if (!ui->buttons->button(QDialogButtonBox::Save)->isEnabled() || !hasChanges()) {
        reject();
        return;
    }
    MessageDialog question(tr("Apply Location Change"),
                           QStringLiteral("<p>%1</p><p>%2</p>")
                               .arg(tr("You have changed one or more properties of this location."),
                                    tr("Do you want to apply the change?")),
                           this);
    question.setWindowTitle(tr("Apply Location Change"));
    question.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    question.mFrame->mBanner->updateStyle(false);
    question.setButtonText(QDialogButtonBox::Yes, tr("Yes"));
    question.setButtonText(QDialogButtonBox::No, tr("No"));
    // accept emits accepted, so a yes stores the fields by the same path as Save.
    if (ask(question) == 1)
        accept();
    else
        reject();
}

// Hiding ends exec without accepted or rejected being emitted, so mLocation stays as it was and
// the typed values remain in the widgets for the next round.
void LocationDialog::requestTest()
{
    mTestRequested = true;
    hide();
}

void LocationDialog::requestConfig()
{
    mConfigRequested = true;
    hide();
}

void LocationDialog::requestConsole()
{
    mConsoleRequested = true;
    hide();
}

// The user takes over the identity here. Clearing mAutoFetchIdentity also makes onIdentityFetched
// drop the answer of a fetch that is still running.
void LocationDialog::requestIdentity()
{
    mFollowAddress = false;
    mAutoFetchIdentity = false;
    stopIdentityFetch();
    mIdentityRequested = true;
    hide();
}

// The dialog works on the values in the form, which may differ from mLocation. If it is declined,
// or accepted with neither an identity nor "not required", the form keeps what it had.
void LocationDialog::runIdentityDialog()
{
    Location current;
    fillLocation(current);
    SetLocationIdentityDialog dialog(this, current);
    if (dialog.exec() != 1 || (dialog.identity().isEmpty() && !dialog.identityNotRequired()))
        return;
    mIdentity = dialog.identity();
    ui->validateHost->setChecked(!dialog.identityNotRequired());
    // Needed even after setChecked: if the box was already ticked no signal comes, and this call
    // is what clears the error and lets Save be enabled.
    updateIdentityState();
}

// Returns 1 when the user saved or agreed to apply the changes, and 0 otherwise. Just the first
// case writes to result, which may be null.
int LocationDialog::runEditor(const Location& location, const QString& currentName, Location* result, int editing,
                              QWidget* parent)
{
    LocationDialog dialog(location, currentName, editing, parent);
    int r = 0;
    while (true) {
        r = dialog.exec();
        if (dialog.mTestRequested) {
            dialog.mTestRequested = false;
            Location current;
            dialog.fillLocation(current);
            runSideTrip(SideTrip::Test, current, &dialog);
        } else if (dialog.mIdentityRequested) {
            // The flag is cleared before the trip; left set, it would make the next round repeat
            // the trip even if the user had pressed Save.
            dialog.mIdentityRequested = false;
            dialog.runIdentityDialog();
        } else if (dialog.mConsoleRequested) {
            dialog.mConsoleRequested = false;
            Location current;
            dialog.fillLocation(current);
            // The trip gets the editor's parent, since the dialog is destroyed when this function
            // returns. The hidden exec left r at 0, so result stays untouched.
            runSideTrip(SideTrip::Console, current, parent);
            break;
        } else if (dialog.mConfigRequested) {
            dialog.mConfigRequested = false;
            Location current;
            dialog.fillLocation(current);
            // fillLocation does not set mId, so the Config trip gets it here to know which
            // Location it concerns.
            current.mId = dialog.mLocation.mId;
            runSideTrip(SideTrip::Config, current, &dialog);
        } else {
            break;
        }
    }
    if (r == 1 && result)
        *result = dialog.mLocation;
    return r;
}

// Identity checks.

void LocationDialog::updateIdentityState()
{
    bool valid = true;
    // Validation with nothing pinned is the one invalid combination. The signal sets the
    // IdentityState slot, which holds Save back until an identity is set or the box is cleared.
    if (ui->validateHost->isChecked() && mIdentity.isEmpty()) {
        valid = false;
        ui->validateHostErrorLabel->setText(tr("Invalid host identity. Either set the identity or turn off validation."));
    } else {
        ui->validateHostErrorLabel->clear();
    }
    emit identityChanged(valid);
}

// Keeps the box in step with the text until the user decides otherwise. While "localhost" is
// typed, "localhos" still counts as remote, and the last letter unticks the box.
void LocationDialog::onAddressTextChanged(const QString& text)
{
    if (!mFollowAddress)
        return;
    const bool remote = !isLoopbackName(text);
    if (remote == ui->validateHost->isChecked())
        return;
    // The identity belonged to the previous address. Forgetting the fetched address and port makes
    // the next loss of focus count as a change. This precedes setChecked, whose signal judges
    // mIdentity.
    if (mAutoFetchIdentity) {
        stopIdentityFetch();
        mFetchAddress.clear();
        mFetchPort.clear();
        mIdentity.clear();
    }
    ui->validateHost->setChecked(remote);
}

// A choice made by hand wins: from now on neither the address text nor a late fetch result moves
// the box, until Reset.
void LocationDialog::onValidateHostClicked()
{
    mFollowAddress = false;
    mAutoFetchIdentity = false;
    stopIdentityFetch();
}

void LocationDialog::autoFetchIdentity(bool hasFocus)
{
    if (hasFocus || !mAutoFetchIdentity || !ui->validateHost->isChecked())
        return;
    const QString address = ui->locationAddress->lineEdit()->text();
    const QString port = ui->locationPort->lineEdit()->text();
    // An empty field does not count as changed. After a fetch for port 8443, leaving the fields
    // again does nothing, while changing the port to 9443 starts a new fetch.
    const bool addressChanged = !address.isEmpty() && address != mFetchAddress;
    const bool portChanged = !port.isEmpty() && port != mFetchPort;
    if (!addressChanged && !portChanged)
        return;

    ui->validateHostFetchThrobber->show();
    mThrobber->play();
    ui->validateHostFetchLabel->setText(tr("auto-fetching..."));
    // The new number makes answers of earlier fetches stale; they are recognised by their lower
    // id.
    ++mFetchId;
    mFetchAddress = address;
    mFetchPort = port;
    auto* fetcher = new IdentityFetcher(mFetchId, address, uint16_t(port.toUInt()));
    // The fetcher runs in a thread of its own; the queued connection delivers its answer in the
    // dialog's thread, where widgets may be changed.
    connect(fetcher, &IdentityFetcher::complete, this, &LocationDialog::onIdentityFetched, Qt::QueuedConnection);
    fetcher->start(QThread::InheritPriority);
}

void LocationDialog::onIdentityFetched(qulonglong id, bool success, const QString& value, bool identityNotRequired)
{
    // If fetch 2 began before the answer of fetch 1 arrived, 1 < 2 drops that answer and the
    // throbber keeps running for fetch 2.
    if (id < mFetchId)
        return;
    stopIdentityFetch();
    // A failed or unwanted answer leaves mIdentity alone. The fetched address and port stay
    // remembered, so merely leaving the field again does not retry.
    if (!success || !mAutoFetchIdentity || (value.isEmpty() && !identityNotRequired))
        return;
    // A certificate from the network is pinned only once the user has checked it.
    if (!identityNotRequired && !confirmFetchedIdentity(value))
        return;
    mIdentity = value;
    ui->validateHost->setChecked(!identityNotRequired);
    updateIdentityState();
}

// The address and the certificate lines come from outside and go into HTML, so each is escaped
// first; the <br> tags are added afterwards and stay markup. The three parts are filled in by one
// arg call, so a "%3" inside a certificate line remains text.
bool LocationDialog::confirmFetchedIdentity(const QString& value)
{
    QStringList lines;
    for (const QString& line : certificateSummaryLines(value))
        lines.append(line.toHtmlEscaped());
    MessageDialog question(tr("Trust Server Identity"),
                           QStringLiteral("<p>%1</p><p style=\"white-space:pre-wrap\">%2</p><p>%3</p>")
                               .arg(tr("The server at %1 presents this certificate:").arg(mFetchAddress.toHtmlEscaped()),
                                    lines.join(QStringLiteral("<br>")),
                                    tr("Pin this identity for the Location? Compare the fingerprint with the one "
                                       "the server's administrator gives you.")),
                           this);
    question.setWindowTitle(tr("Trust Server Identity"));
    question.setButtonText(QDialogButtonBox::Yes, tr("Trust"));
    question.setButtonText(QDialogButtonBox::No, tr("Don't Trust"));
    return ask(question) == 1;
}

// Ends the display only. The fetcher itself runs on, and onIdentityFetched decides by its id and
// mAutoFetchIdentity whether the answer still counts.
void LocationDialog::stopIdentityFetch()
{
    if (mThrobber->isPlaying())
        mThrobber->stop();
    ui->validateHostFetchThrobber->hide();
    ui->validateHostFetchLabel->clear();
}
