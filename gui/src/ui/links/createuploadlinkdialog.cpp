/*
 * Collects the options of a shared folder in a frameless modal dialog: address, description,
 * expiry, passphrase and permissions. The expiry is typed as text, and OK stays disabled while
 * uploadExpirySeconds cannot read it. Permissions start from the last accepted choices, after
 * which those that the server's API version does not offer are cleared and hidden. The caller
 * reads permissions and expirySeconds after acceptance, which also makes rememberChoices store the
 * choices for the next dialog.
 */
#include "ui/links/createuploadlinkdialog.h"

#include "core/locations/location.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/validators/durationvalidator.h"
#include "ui/common/validators/stringlengthvalidator.h"
#include "ui/links/linkaddresscombo.h"
#include "widgets/src/apptheme.h"

#include "ui_createuploadlinkdialog.h"

#include <QLineEdit>
#include <QPushButton>

// Kept as text, so the next dialog shows the expiry just as the user typed it.
QString CreateUploadLinkDialog::sLastExpiryText = QStringLiteral("2w");
bool CreateUploadLinkDialog::sAllowUploads = true;
bool CreateUploadLinkDialog::sAllowDownloads = true;
bool CreateUploadLinkDialog::sAllowFileChange = true;
bool CreateUploadLinkDialog::sAllowCreateDownloadLinks = true;
bool CreateUploadLinkDialog::sAllowCreateWatchFolder = true;

// parent and location must not be null, and location must outlive the dialog because
// rememberChoices writes through it.
CreateUploadLinkDialog::CreateUploadLinkDialog(QWidget* parent, Location* location, const QString& address,
                                               const QString& expectedAddress, const QString& preferredAddress,
                                               int apiVersion)
    : QDialog(parent)
    , ui(std::make_unique<Ui::CreateUploadLinkDialog>())
    , mLocation(location)
{
    Q_ASSERT(parent && location);
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(true);
    // Built on a plain child widget, from which the settings and buttons are moved into the frame.
    ui->setupUi(new QWidget(this));

    mFrame = new ScrollablePropertyWidget(tr("Share Folder"), this);
    mFrame->mContentLayout->addWidget(ui->SettingsSection);
    mFrame->finishScroll();
    mFrame->mMainLayout->addWidget(ui->buttonsGroup);
    setLayout(mFrame->mMainLayout);
    restoreDialogGeometry(this, parent, QSize(600, 750), QSize());

    const QString warningSheet = QStringLiteral("QLabel { color: %1; }").arg(AppTheme::color("accent_3").name());
    ui->serverWarningLabel->setStyleSheet(warningSheet);
    ui->passphraseWarningLabel->setStyleSheet(warningSheet);
    // Must come before setupAddresses, or it would hide a warning that fillLinkAddressCombo has
    // just shown.
    ui->serverWarningLabel->hide();

    setupAddresses(address, expectedAddress, preferredAddress);
    setupFields();
    setupPermissions(apiVersion);

    QPushButton* ok = ui->buttons->button(QDialogButtonBox::Ok);
    AppTheme::setPrimaryStyle(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    connect(this, &QDialog::accepted, this, &CreateUploadLinkDialog::rememberChoices);
    // setupFields fills in the expiry before it connects textChanged, so the first state of OK has
    // to be set here.
    updateOkButton();
}

// Defined where the Ui class is complete, as the unique_ptr requires.
CreateUploadLinkDialog::~CreateUploadLinkDialog() = default;

void CreateUploadLinkDialog::setupAddresses(const QString& address, const QString& expectedAddress,
                                            const QString& preferredAddress)
{
    // The address last accepted for this location goes in as one of the candidates, next to the
    // three given by the caller.
    const LinkAddressOptions options =
        linkAddressOptions(address, expectedAddress, preferredAddress, mLocation->mPreviousLinkAddress);
    fillLinkAddressCombo(ui->serverAddressComboBox, ui->serverWarningLabel, options);
}

void CreateUploadLinkDialog::setupFields()
{
    auto* description = new StringLengthValidator(this);
    description->mMaxLength = 140;
    ui->description->lineEdit()->setPlaceholderText(tr("enter a brief description of the shared folder"));
    ui->description->setToolTip(toolTipText(11));
    ui->description->setValidator(description);

    auto* expiry = new DurationValidator(this);
    ui->expiryLimit->lineEdit()->setPlaceholderText(tr("does not expire"));
    ui->expiryLimit->setToolTip(toolTipText(13));
    ui->expiryLimit->setValidator(expiry);
    ui->expiryLimit->lineEdit()->setText(sLastExpiryText);
    // An expiry that cannot be read must not turn into a folder shared for good.
    connect(ui->expiryLimit->lineEdit(), &QLineEdit::textChanged, this, &CreateUploadLinkDialog::updateOkButton);

    // Connected before the generated passphrase is filled in, so that the advice to note it down
    // appears at once.
    connect(ui->passphrase->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        ui->passphraseWarningLabel->setText(
            text.isEmpty() ? QString() : tr("Take note of the passphrase since it cannot be recovered later."));
    });
    auto* passphrase = new StringLengthValidator(this);
    passphrase->mMaxLength = 140;
    ui->passphrase->lineEdit()->setPlaceholderText(tr("no passphrase"));
    ui->passphrase->setToolTip(toolTipText(14));
    ui->passphrase->setValidator(passphrase);
    // The folder starts with a passphrase of its own; sharing without one takes a deliberate
    // clearing of the field.
    ui->passphrase->lineEdit()->setText(generatePassphrase());
    ui->passphrase->setSecret(true);
    // Revealed from the start, because the user did not type this passphrase and has to read it to
    // pass it on.
    ui->passphrase->setSecretRevealed(true);
}

// Restores the remembered choices first and clears the permissions that are not offered
// afterwards; the other way round, a remembered tick would return in a hidden box.
void CreateUploadLinkDialog::setupPermissions(int apiVersion)
{
    connect(ui->allowDownloadsCheckBox, &QCheckBox::toggled, ui->allowCreateDownloadLinksCheckBox,
            &QWidget::setEnabled);
    ui->allowUploadsCheckBox->setChecked(sAllowUploads);
    ui->allowDownloadsCheckBox->setChecked(sAllowDownloads);
    ui->allowFileChangeCheckBox->setChecked(sAllowFileChange);
    ui->allowCreateDownloadLinksCheckBox->setChecked(sAllowCreateDownloadLinks);
    ui->allowCreateWatchFolderCheckBox->setChecked(sAllowCreateWatchFolder);
    // toggled is emitted only on a change. If the downloads box was already in the remembered
    // state, the connection above has not run, so the dependent box is set by hand.
    ui->allowCreateDownloadLinksCheckBox->setEnabled(ui->allowDownloadsCheckBox->isChecked());
    if (!offersDownloadLinkPermission(apiVersion)) {
        ui->allowCreateDownloadLinksCheckBox->setChecked(false);
        ui->allowCreateDownloadLinksCheckBox->hide();
    }
    if (!offersWatchFolderPermission(apiVersion)) {
        ui->allowCreateWatchFolderCheckBox->setChecked(false);
        ui->allowCreateWatchFolderCheckBox->hide();
    }
}

UploadPermissions CreateUploadLinkDialog::permissions() const
{
    UploadPermissions permissions;
    permissions.uploads = ui->allowUploadsCheckBox->isChecked();
    permissions.downloads = ui->allowDownloadsCheckBox->isChecked();
    permissions.fileChange = ui->allowFileChangeCheckBox->isChecked();
    // A disabled box keeps its tick, so both states count: with downloads off and this box still
    // ticked, the permission is false.
    permissions.createDownloadLinks =
        ui->allowCreateDownloadLinksCheckBox->isEnabled() && ui->allowCreateDownloadLinksCheckBox->isChecked();
    permissions.watchFolder = ui->allowCreateWatchFolderCheckBox->isChecked();
    return permissions;
}

// Returns false when the text cannot be read as an expiry; use seconds only after true.
bool CreateUploadLinkDialog::expirySeconds(uint32_t* seconds) const
{
    return uploadExpirySeconds(ui->expiryLimit->lineEdit()->text(), seconds);
}

void CreateUploadLinkDialog::updateOkButton()
{
    // The value is discarded; what matters here is whether the text can be read.
    uint32_t seconds = 0;
    ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(expirySeconds(&seconds));
}

void CreateUploadLinkDialog::rememberChoices()
{
    mLocation->mPreviousLinkAddress = ui->serverAddressComboBox->currentText();
    sLastExpiryText = ui->expiryLimit->lineEdit()->text();
    sAllowUploads = ui->allowUploadsCheckBox->isChecked();
    sAllowDownloads = ui->allowDownloadsCheckBox->isChecked();
    sAllowFileChange = ui->allowFileChangeCheckBox->isChecked();
    // Stores the bare tick, unlike permissions, so the choice survives while downloads are
    // switched off and returns when they are allowed again.
    sAllowCreateDownloadLinks = ui->allowCreateDownloadLinksCheckBox->isChecked();
    sAllowCreateWatchFolder = ui->allowCreateWatchFolderCheckBox->isChecked();
}
