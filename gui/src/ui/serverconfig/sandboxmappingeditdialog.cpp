#include "ui/serverconfig/sandboxmappingeditdialog.h"

#include "arch/Logger.h"
#include "core/serverconfig/sandboxmappingeditrules.h"
#include "core/values/privatestring.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/multistate.h"
#include "ui/common/privatelineedit.h"
#include "ui/common/validatedlineedit.h"
#include "ui/common/validators/netsharepathvalidator.h"
#include "ui/common/validators/netshareusernamevalidator.h"
#include "ui/common/validators/nonemptyvalidator.h"
#include "ui/common/validators/portvalidator.h"
#include "ui/common/validators/s3pathvalidator.h"
#include "ui/common/validators/sandboxnamevalidator.h"
#include "ui_sandboxmappingeditdialog.h"
#include "widgets/src/apptheme.h"

#include <QLabel>
#include <QPushButton>

using zx::velmorant::SandboxMapping;

namespace {

const QString kShowAdvanced = QStringLiteral("Show Advance Settings");
const QString kHideAdvanced = QStringLiteral("Hide Advance Settings");
const QString kToggleSheet = QStringLiteral(
    "border-bottom-width: 1px; border-bottom-style: solid; border-radius: 0px;border-color: $UI_CONTRAST");

// The widgets of one cloud page, so that the three pages share their load, save and toggle code.
struct CloudPage {
    QWidget* page;
    ValidatedLineEditWidget* bucketName;
    ValidatedLineEditWidget* path;
    QLineEdit* region;
    ValidatedLineEditWidget* accessKeyId;
    PrivateLineEdit* secretKey;
    QLineEdit* endpoint;
    ValidatedLineEditWidget* requiredEndpoint; // null on the S3 Bucket page, where it is optional
    QCheckBox* virtualAddressing;
    QLineEdit* sessionToken;
    QComboBox* scheme;
    QComboBox* proxyScheme;
    QLineEdit* proxyHost;
    ValidatedLineEditWidget* proxyPort;
    QLineEdit* proxyUserName;
    PrivateLineEdit* proxyPassword;
    QCheckBox* verifySSL;
    QLineEdit* caPath;
    QLineEdit* caFile;
    QWidget* advanced;
    zx::ClickableLabel* toggle;
};

CloudPage cloudPage(const Ui::SandboxMappingEditDialog& ui, int code)
{
    switch (code) {
    case BackblazeMappingType:
        return {ui.b2Page, ui.b2BucketNameEdit, ui.b2PathEdit, ui.b2RegionEdit, ui.b2AccessKeyIdEdit,
                ui.b2ApplicationKeyEdit, ui.b2EndpointEdit->lineEdit(), ui.b2EndpointEdit, ui.b2VaddrCheckBox,
                ui.b2SessionEdit, ui.b2SchemeCombo, ui.b2ProxySchemeCombo, ui.b2ProxyHostEdit, ui.b2ProxyPortEdit,
                ui.b2ProxyUserEdit, ui.b2ProxyPwdEdit, ui.b2CertSSLCheckBox, ui.b2CertPathEdit, ui.b2CertFileEdit,
                ui.b2AdvWidget, ui.b2AdvShowHideLabel};
    case WasabiMappingType:
        return {ui.wsbPage, ui.wsbBucketNameEdit, ui.wsbPathEdit, ui.wsbRegionEdit, ui.wsbAccessKeyIdEdit,
                ui.wsbApplicationKeyEdit, ui.wsbEndpointEdit->lineEdit(), ui.wsbEndpointEdit, ui.wsbVaddrCheckBox,
                ui.wsbSessionEdit, ui.wsbSchemeCombo, ui.wsbProxySchemeCombo, ui.wsbProxyHostEdit,
                ui.wsbProxyPortEdit, ui.wsbProxyUserEdit, ui.wsbProxyPwdEdit, ui.wsbCertSSLCheckBox,
                ui.wsbCertPathEdit, ui.wsbCertFileEdit, ui.wsbAdvWidget, ui.wsbAdvShowHideLabel};
    default:
        return {ui.s3Page, ui.s3BucketNameEdit, ui.s3PathEdit, ui.s3RegionEdit, ui.s3AccessKeyIdEdit,
                ui.s3SecretKeyEdit, ui.s3EndpointOverrideEdit, nullptr, ui.s3VaddrCheckBox, ui.s3SessionEdit,
                ui.s3SchemeCombo, ui.s3ProxySchemeCombo, ui.s3ProxyHostEdit, ui.s3ProxyPortEdit, ui.s3ProxyUserEdit,
                ui.s3ProxyPwdEdit, ui.s3CertSSLCheckBox, ui.s3CertPathEdit, ui.s3CertFileEdit, ui.s3AdvWidget,
                ui.s3AdvShowHideLabel};
    }
}

constexpr int kCloudCodes[] = {S3BucketMappingType, BackblazeMappingType, WasabiMappingType};

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// The item whose data is exactly the value; "default" when none is.
void selectByValue(QComboBox* selector, const std::string& value)
{
    const int index = selector->findData(text(value));
    selector->setCurrentIndex(index > 0 ? index : 0);
}

// The field shows a mask and holds only the protected form; an empty value clears it.
void setSecret(PrivateLineEdit* field, const std::string& value)
{
    field->setEncryptedValue(PrivateString::encryptString(value));
}

// Each check drives one condition of its state.
template <typename Check>
Check* makeCheck(QObject* owner, MultiState* state, int condition)
{
    auto* check = new Check(owner);
    QObject::connect(check, &Validator::accepted, state, [state, condition] { state->setState(condition, true); });
    QObject::connect(check, &Validator::rejected, state, [state, condition] { state->setState(condition, false); });
    return check;
}

} // namespace

SandboxMappingEditDialog::SandboxMappingEditDialog(int row, const QModelIndex& parentIndex, QWidget* parent)
    : zx::HideAndShowModalDialog(parent)
    , mParentIndex(parentIndex)
    , mRow(row)
    , mAddMode(row < 0 && !parentIndex.isValid())
    , mUi(std::make_unique<Ui::SandboxMappingEditDialog>())
{
    ZX_ASSERT(parent);
    setUpForm();
    setUpCloudPages();
    createStates();
    createChecks();
    connectSignals();
    restoreDialogGeometry(this, parent, QSize(700, 520), QSize(700, 800));
    updateSaveButton();
}

SandboxMappingEditDialog::~SandboxMappingEditDialog() = default;

void SandboxMappingEditDialog::setUpForm()
{
    auto* form = new QWidget(this);
    mUi->setupUi(form);
    setWindowTitle(form->windowTitle());
    mUi->mapNameEdit->lineEdit()->setPlaceholderText(QStringLiteral("/"));
    mUi->shareNameEdit->lineEdit()->setPlaceholderText(tr(R"(UNC share name, e.g., \\machine\share)"));

    mReplacementNote = new QLabel(mUi->userBody);
    mReplacementNote->setObjectName(QStringLiteral("replacementNote"));
    mReplacementNote->setTextFormat(Qt::RichText);
    mReplacementNote->setWordWrap(true);
    mReplacementNote->setContentsMargins(0, 6, 0, 0);
    mReplacementNote->hide();
    mUi->userBodyLayout->addWidget(mReplacementNote);

    mPropertyWidget = new ScrollablePropertyWidget(tr("Sandbox Mapping Edit"), this);
    mPropertyWidget->mContentLayout->addWidget(mUi->UserSection);
    mPropertyWidget->mContentLayout->addWidget(mUi->MappingSection);
    mPropertyWidget->finishScroll();
    mPropertyWidget->mMainLayout->addWidget(mUi->buttonsGroup);
    setLayout(mPropertyWidget->mMainLayout);
    form->hide();

    for (int index = 0; index < mUi->mapTypeComboBox->count(); ++index)
        mUi->mapTypeComboBox->setItemData(index, index);
    mUi->mappingSettingWidget->setCurrentWidget(mUi->filePage);
}

void SandboxMappingEditDialog::setUpCloudPages()
{
    const QString schemes[] = {QStringLiteral(""), QStringLiteral("https"), QStringLiteral("http")};
    for (int code : kCloudCodes) {
        const CloudPage page = cloudPage(*mUi, code);
        for (QComboBox* selector : {page.scheme, page.proxyScheme}) {
            for (int index = 0; index < 3; ++index)
                selector->setItemData(index, schemes[index]);
            selector->setCurrentIndex(0);
        }
        page.path->lineEdit()->setPlaceholderText(QStringLiteral("/"));
        page.toggle->setMouseTracking(true);
        AppTheme::applyStyleSheet(page.toggle, kToggleSheet);
        page.advanced->hide();
        page.toggle->setText(kShowAdvanced);
    }
    mUi->s3RegionEdit->setPlaceholderText(tr(R"(AWS server region, e.g., "us-west-2")"));
    mUi->b2EndpointEdit->lineEdit()->setPlaceholderText(
        tr("Backblaze endpoint, e.g., ") + QStringLiteral("\"%1\"").arg(QLatin1String(kBackblazeEndpointExample)));
    mUi->wsbEndpointEdit->lineEdit()->setPlaceholderText(
        tr("Wasabi endpoint, e.g., ") + QStringLiteral("\"%1\"").arg(QLatin1String(kWasabiEndpointExample)));
    connect(mUi->s3AdvShowHideLabel, &zx::ClickableLabel::clicked, this, &SandboxMappingEditDialog::toggleS3Advanced);
    connect(mUi->b2AdvShowHideLabel, &zx::ClickableLabel::clicked, this,
            &SandboxMappingEditDialog::toggleBackblazeAdvanced);
    connect(mUi->wsbAdvShowHideLabel, &zx::ClickableLabel::clicked, this,
            &SandboxMappingEditDialog::toggleWasabiAdvanced);
}

// The page states are children in the order of the type codes; only the current type's counts.
void SandboxMappingEditDialog::createStates()
{
    mAcceptState = new MultiState(1, this);
    mFileState = new MultiState(1, this);
    mShareState = new MultiState(3, this);
    mS3State = new MultiState(4, this);
    mBackblazeState = new MultiState(5, this);
    mWasabiState = new MultiState(5, this);
    for (MultiState* state : {mFileState, mShareState, mS3State, mBackblazeState, mWasabiState})
        mAcceptState->addChild(state);
    mAcceptState->setChildEnabled(FilePathMappingType, true);
}

// Attaching a check runs it on the field's text, so the conditions are connected first.
void SandboxMappingEditDialog::createChecks()
{
    mNameValidator = makeCheck<SandboxNameValidator>(this, mAcceptState, 0);
    auto* filePath = makeCheck<NonEmptyValidator>(this, mFileState, 0);
    auto* shareName = makeCheck<NetSharePathValidator>(this, mShareState, 0);
    auto* sharePath = makeCheck<NetSharePathValidator>(this, mShareState, 1);
    auto* shareUser = makeCheck<NetshareUsernameValidator>(this, mShareState, 2);
    connect(mAcceptState, &MultiState::accepted, mUi->buttons->button(QDialogButtonBox::Save), &QWidget::setEnabled);

    mUi->mapNameEdit->setValidator(mNameValidator);
    mUi->filePathEdit->setValidator(filePath);
    mUi->shareNameEdit->setValidator(shareName);
    mUi->sharePathEdit->setValidator(sharePath);
    mUi->shareUserNameEdit->setValidator(shareUser);

    for (int code : kCloudCodes) {
        const CloudPage page = cloudPage(*mUi, code);
        auto* state = code == S3BucketMappingType ? mS3State : code == BackblazeMappingType ? mBackblazeState : mWasabiState;
        page.bucketName->setValidator(makeCheck<NonEmptyValidator>(this, state, 0));
        page.path->setValidator(makeCheck<S3PathValidator>(this, state, 1));
        page.accessKeyId->setValidator(makeCheck<NonEmptyValidator>(this, state, 2));
        int next = 3;
        if (page.requiredEndpoint != nullptr)
            page.requiredEndpoint->setValidator(makeCheck<NonEmptyValidator>(this, state, next++));
        page.proxyPort->setValidator(makeCheck<PortValidator>(this, state, next));
    }
}

void SandboxMappingEditDialog::connectSignals()
{
    // Both modes report the user, so that the owner can name the roots that user already has.
    connect(mUi->userNameEdit, &QLineEdit::editingFinished, this, &SandboxMappingEditDialog::announceUserName);
    connect(mUi->userNameEdit, &QLineEdit::textChanged, this,
            [this](const QString& userName) { mUi->filePathPrompt->setVisible(userName.isEmpty()); });
    connect(mUi->shareNameEdit->lineEdit(), &QLineEdit::editingFinished, this,
            &SandboxMappingEditDialog::onShareNameEdited);

    QPushButton* saveButton = mUi->buttons->button(QDialogButtonBox::Save);
    QPushButton* cancelButton = mUi->buttons->button(QDialogButtonBox::Cancel);
    saveButton->setToolTip(toolTipText(22));
    cancelButton->setToolTip(toolTipText(20));
    connect(mPropertyWidget, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(mUi->mapTypeComboBox, &QComboBox::currentIndexChanged, this, &SandboxMappingEditDialog::onMappingTypeChanged);
    connect(saveButton, &QPushButton::clicked, this, &SandboxMappingEditDialog::save);
}

void SandboxMappingEditDialog::announceUserName()
{
    emit userNameEdited(mUi->userNameEdit->text().simplified());
}

void SandboxMappingEditDialog::updateSaveButton()
{
    mUi->buttons->button(QDialogButtonBox::Save)->setEnabled(mAcceptState->isAccepted());
}

void SandboxMappingEditDialog::setServerPlatform(const std::string& platform)
{
    mNetShareOffered = platform == "windows";
    updateNetShareItem();
}

// A share root that was loaded keeps its type even on a server that would not offer it, so
// that saving it unchanged does not turn it into a path root.
void SandboxMappingEditDialog::updateNetShareItem()
{
    QComboBox* types = mUi->mapTypeComboBox;
    const int index = types->findData(int(NetShareMappingType));
    const bool offered = mNetShareOffered || mLoadedShareRoot;
    if (!offered && index >= 0)
        types->removeItem(index);
    else if (offered && index < 0)
        types->insertItem(types->findData(int(FilePathMappingType)) + 1, tr("Net Share"), int(NetShareMappingType));
}

void SandboxMappingEditDialog::setMapping(const QString& userName, const QString& mapName,
                                          const SandboxMapping::Path& path)
{
    mLoadedUserName = userName.simplified();
    mLoadedMapName = mapName;
    mUi->userNameEdit->setText(userName);
    announceUserName();
    mUi->mapNameEdit->lineEdit()->setText(mapName);

    if (path.kind == SandboxMapping::FileSystem && !path.shareName.empty()) {
        loadShare(path);
    } else if (path.kind == SandboxMapping::FileSystem) {
        mUi->filePathEdit->lineEdit()->setText(text(path.path));
        selectType(FilePathMappingType);
    } else if (path.kind == SandboxMapping::S3) {
        loadCloud(path);
    }
}

void SandboxMappingEditDialog::loadShare(const SandboxMapping::Path& path)
{
    mUi->sharePathEdit->setText(text(path.path));
    mUi->shareNameEdit->lineEdit()->setText(text(path.shareName));
    mUi->shareUserNameEdit->lineEdit()->setText(text(path.userName));
    setSecret(mUi->sharePasswordEdit, path.password);
    mLoadedShareRoot = true;
    updateNetShareItem();
    selectType(NetShareMappingType);
}

void SandboxMappingEditDialog::loadCloud(const SandboxMapping::Path& path)
{
    loadCloudPage(S3BucketMappingType, path.s3, path.path);
    const SandboxMappingType provider = cloudMappingType(path.s3.endpointOverride);
    if (provider != S3BucketMappingType)
        loadCloudPage(provider, path.s3, path.path);
    selectType(provider);
}

void SandboxMappingEditDialog::loadCloudPage(int code, const SandboxMapping::S3Settings& s3, const std::string& folder)
{
    const CloudPage page = cloudPage(*mUi, code);
    page.bucketName->lineEdit()->setText(text(s3.bucketName));
    page.path->lineEdit()->setText(text(folder));
    page.region->setText(text(s3.region));
    page.accessKeyId->lineEdit()->setText(text(s3.accessKeyId));
    setSecret(page.secretKey, s3.secretKey);
    page.virtualAddressing->setChecked(s3.useVirtualAdressing);
    page.sessionToken->setText(text(s3.sessionToken));
    selectByValue(page.scheme, s3.scheme);
    page.endpoint->setText(text(s3.endpointOverride));
    selectByValue(page.proxyScheme, s3.proxyScheme);
    page.proxyHost->setText(text(s3.proxyHost));
    page.proxyPort->lineEdit()->setText(s3.proxyPort == 0 ? QString() : QString::number(s3.proxyPort));
    page.proxyUserName->setText(text(s3.proxyUserName));
    setSecret(page.proxyPassword, s3.proxyPassword);
    page.verifySSL->setChecked(s3.verifySSL);
    page.caPath->setText(text(s3.caPath));
    page.caFile->setText(text(s3.caFile));
}

// A type that the selector does not offer leaves it without a current item (File Path page).
void SandboxMappingEditDialog::selectType(int code)
{
    const int index = mUi->mapTypeComboBox->findData(code);
    if (index == mUi->mapTypeComboBox->currentIndex())
        onMappingTypeChanged(index);
    else
        mUi->mapTypeComboBox->setCurrentIndex(index);
}

int SandboxMappingEditDialog::currentTypeCode() const
{
    const QVariant code = mUi->mapTypeComboBox->currentData();
    return code.isValid() ? code.toInt() : FilePathMappingType;
}

void SandboxMappingEditDialog::onMappingUpdated(const SandboxMapping* mapping)
{
    mTakenNames.roots.clear();
    if (mapping != nullptr) {
        // Editing a root of this very user: its own name is not taken.
        const bool ownRoots = !mAddMode && mUi->userNameEdit->text().simplified() == mLoadedUserName;
        for (const auto& root : mapping->roots) {
            if (!(ownRoots && QString::fromStdString(root.first) == mLoadedMapName))
                mTakenNames.roots.emplace(root.first, SandboxMapping::Path());
        }
    }
    mNameValidator->mMapping = mapping != nullptr ? &mTakenNames : nullptr;
    updateReplacementNote(mapping);
    QString name = mUi->mapNameEdit->lineEdit()->text();
    int position = 0;
    mNameValidator->validate(name, position);
}

// The server gives a user with a mapping of their own only that mapping's roots: the first root
// of a user's own mapping takes the server's default roots from them.
void SandboxMappingEditDialog::updateReplacementNote(const SandboxMapping* mapping)
{
    const QString userName = mUi->userNameEdit->text().simplified();
    const bool replaces = mapping == nullptr && !userName.isEmpty();
    if (replaces)
        mReplacementNote->setText(tr("<p><b>%1</b> has no sandbox mapping of their own yet, and only the server "
                                     "knows its users: it checks that %1 is one of them when you save. Once saved, "
                                     "this mapping replaces the server's default roots for %1: they see only the "
                                     "roots of their own mapping.</p>")
                                      .arg(userName.toHtmlEscaped()));
    mReplacementNote->setVisible(replaces);
}

void SandboxMappingEditDialog::onShareNameEdited()
{
    mUi->sharePathEdit->setText(completedSharePath(mUi->shareNameEdit->lineEdit()->text(), mUi->sharePathEdit->text()));
}

void SandboxMappingEditDialog::closeAdvancedPanels()
{
    for (int code : kCloudCodes) {
        const CloudPage page = cloudPage(*mUi, code);
        if (!page.advanced->isHidden()) {
            page.advanced->hide();
            page.toggle->setText(kShowAdvanced);
        }
    }
}

void SandboxMappingEditDialog::onMappingTypeChanged(int index)
{
    closeAdvancedPanels();
    const QVariant data = mUi->mapTypeComboBox->itemData(index);
    const int code = data.isValid() ? data.toInt() : FilePathMappingType;
    if (code >= FilePathMappingType && code <= WasabiMappingType) {
        mUi->mappingSettingWidget->setCurrentIndex(code);
        for (int child = FilePathMappingType; child <= WasabiMappingType; ++child)
            mAcceptState->setChildEnabled(child, child == code);
    }
    updateSaveButton();
}

void SandboxMappingEditDialog::toggleAdvanced(int code)
{
    const CloudPage page = cloudPage(*mUi, code);
    const bool show = currentTypeCode() == code && page.advanced->isHidden();
    page.advanced->setVisible(show);
    page.toggle->setText(show ? kHideAdvanced : kShowAdvanced);
}

void SandboxMappingEditDialog::toggleS3Advanced()
{
    toggleAdvanced(S3BucketMappingType);
}

void SandboxMappingEditDialog::toggleBackblazeAdvanced()
{
    toggleAdvanced(BackblazeMappingType);
}

void SandboxMappingEditDialog::toggleWasabiAdvanced()
{
    toggleAdvanced(WasabiMappingType);
}

// Names are simplified; paths, bucket names and keys keep their inner blanks, which belong to them.
void SandboxMappingEditDialog::save()
{
    const QString userName = mUi->userNameEdit->text().simplified();
    const QString mapName = mUi->mapNameEdit->lineEdit()->text().simplified();
    SandboxMapping::Path path;
    const int code = currentTypeCode();
    if (code == FilePathMappingType) {
        path.kind = SandboxMapping::FileSystem;
        path.path = trimmedUtf8(mUi->filePathEdit->lineEdit()->text());
    } else if (code == NetShareMappingType) {
        path.kind = SandboxMapping::FileSystem;
        path.shareName = trimmedUtf8(mUi->shareNameEdit->lineEdit()->text());
        path.userName = simplifiedUtf8(mUi->shareUserNameEdit->lineEdit()->text());
        path.password = plainSecret(mUi->sharePasswordEdit->encryptedValue());
        path.path = trimmedUtf8(mUi->sharePathEdit->text());
    } else {
        saveCloudPage(code, path);
    }
    emit sandboxMappingEdited(userName, mapName, path, mRow, mParentIndex);
    accept();
}

void SandboxMappingEditDialog::saveCloudPage(int code, SandboxMapping::Path& path) const
{
    const CloudPage page = cloudPage(*mUi, code);
    SandboxMapping::S3Settings& s3 = path.s3;
    path.kind = SandboxMapping::S3;
    path.path = trimmedUtf8(page.path->lineEdit()->text());
    s3.bucketName = trimmedUtf8(page.bucketName->lineEdit()->text());
    s3.region = simplifiedUtf8(page.region->text());
    s3.accessKeyId = trimmedUtf8(page.accessKeyId->lineEdit()->text());
    s3.secretKey = plainSecret(page.secretKey->encryptedValue());
    s3.endpointOverride = simplifiedUtf8(page.endpoint->text());
    s3.useVirtualAdressing = page.virtualAddressing->isChecked();
    s3.sessionToken = trimmedUtf8(page.sessionToken->text());
    s3.scheme = page.scheme->currentData().toString().toStdString();
    s3.proxyScheme = page.proxyScheme->currentData().toString().toStdString();
    s3.proxyHost = simplifiedUtf8(page.proxyHost->text());
    s3.proxyPort = proxyPortFromText(page.proxyPort->lineEdit()->text());
    s3.proxyUserName = simplifiedUtf8(page.proxyUserName->text());
    s3.proxyPassword = plainSecret(page.proxyPassword->encryptedValue());
    s3.verifySSL = page.verifySSL->isChecked();
    s3.caPath = trimmedUtf8(page.caPath->text());
    s3.caFile = trimmedUtf8(page.caFile->text());
}
