/*
 * Asks for a shared link, with a passphrase and download folder where the kind of link calls for
 * them, and returns what was entered as a Result. getLink() follows the clipboard, while
 * getLinkFor() locks the field to a given link; without a runner both end in run(), which repeats
 * exec() after a connection test. A change of the link text goes through onLinkChanged(), which
 * finds its kind, adapts the visible rows and updates the OK button. accept() copies the fields
 * into members, from which run() fills the Result.
 */
#include "ui/sendreceive/createtransferfromlinkdialog.h"

#include "arch/Folders.h"
#include "core/common/seam.h"
#include "core/sendreceive/linkkinds.h"
#include "core/values/linkurl.h"
#include "core/values/privatestring.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/multistate.h"
#include "ui/common/userquestions.h"
#include "ui/common/validatedlineedit.h"
#include "ui/common/validators/sharedlinkvalidator.h"
#include "ui/common/validators/stringlengthvalidator.h"
#include "ui/diagnostics/connectiontestdialog.h"
#include "widgets/src/apptheme.h"

#include "ui_createtransferfromlinkdialog.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

namespace {

const char kDownloadPathKey[] = "links/downloadPath";
constexpr int kWidth = 650;
constexpr int kPassphraseLimit = 140;
// Positions in mInputState, which is made for two inputs; the count there has to grow with this
// list.
enum InputBit { LinkBit = 0, PassphraseBit = 1 };

CreateTransferFromLinkDialog::Runner& runner()
{
    static CreateTransferFromLinkDialog::Runner stored;
    return stored;
}

} // namespace

void CreateTransferFromLinkDialog::setRunner(Runner replacement)
{
    // While a runner is set, getLink() and getLinkFor() return its result and build no dialog; an
    // empty one brings the dialog back.
    runner() = std::move(replacement);
}

CreateTransferFromLinkDialog::Result CreateTransferFromLinkDialog::getLink(int kinds, QWidget* parent)
{
    if (runner())
        return runner()(kinds, QUrl(), parent);
    CreateTransferFromLinkDialog dialog(kinds, parent);
    // Fills the field at once if the clipboard already holds a usable link; later clipboard
    // changes arrive through the connection below, which ends with the dialog.
    dialog.checkClipboard();
    connect(dialog.ui->pasteLinkButton, &QToolButton::clicked, &dialog, &CreateTransferFromLinkDialog::pasteLink);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &dialog,
            &CreateTransferFromLinkDialog::checkClipboard);
    return dialog.run();
}

CreateTransferFromLinkDialog::Result CreateTransferFromLinkDialog::getLinkFor(int kinds, const QUrl& link,
                                                                             QWidget* parent)
{
    if (runner())
        return runner()(kinds, link, parent);
    CreateTransferFromLinkDialog dialog(kinds, parent);
    dialog.showFixedLink(link);
    return dialog.run();
}

CreateTransferFromLinkDialog::CreateTransferFromLinkDialog(int kinds, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::CreateTransferFromLinkDialog>())
    , mKinds(kinds)
{
    Q_ASSERT(parent);
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(true);
    mTargetFolder = QSettings()
                        .value(QLatin1String(kDownloadPathKey), QString::fromStdString(downloadsFolder()))
                        .toString();
    // The form is built on a helper widget, and its two parts are then moved into the frame's
    // layouts; applyKinds() sets the frame's title and so has to come after the frame is made.
    ui->setupUi(new QWidget(this));
    setWindowTitle(tr("Download Shared Files"));

    mFrame = new ScrollablePropertyWidget(QString(), this);
    mFrame->mContentLayout->addWidget(ui->SettingsSection);
    mFrame->finishScroll();
    mFrame->mMainLayout->addWidget(ui->buttonsGroup);
    setLayout(mFrame->mMainLayout);
    applyKinds(kinds);

    setupFields();
    setupTestLink();
    setupTargetFolder();

    // These are the rows before a link is recognised; onLinkChanged() chooses them anew for the
    // kind it finds. The tests are on single bits, so a mask that includes ConnectLink among
    // others also starts without passphrase and folder.
    const bool connectOnly = kinds & ConnectLink;
    ui->passphraseLabel->setVisible(!connectOnly);
    ui->passphrase->setVisible(!connectOnly);
    ui->testLink->setVisible(!connectOnly);
    const bool target = !(kinds & (SharedFolderLink | ConnectLink));
    ui->targetDirLabel->setVisible(target);
    ui->targetDir->setVisible(target);
    ui->setTargetDirButton->setVisible(target);

    QPushButton* ok = ui->buttons->button(QDialogButtonBox::Ok);
    AppTheme::setPrimaryStyle(ok);
    ok->setEnabled(false);
    connect(ok, &QPushButton::clicked, this, &CreateTransferFromLinkDialog::accept);
    connect(ui->buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
}

CreateTransferFromLinkDialog::~CreateTransferFromLinkDialog() = default;

void CreateTransferFromLinkDialog::applyKinds(int kinds)
{
    QString title = tr("Paste Link");
    int height = 260;
    // Exact comparison, unlike the bit tests in the constructor: a mask of several kinds keeps the
    // neutral title and the height of 260.
    if (kinds == DownloadLink) {
        title = tr("Download Shared Files");
        height = 420;
    } else if (kinds == SharedFolderLink) {
        title = tr("Connect to Shared Folder");
        height = 340;
    } else if (kinds == ConnectLink) {
        title = tr("Connect to Location");
    }
    mFrame->setTitle(title);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && screen->availableGeometry().isValid())
        restoreDialogGeometry(this, parentWidget(), QSize(kWidth, height), QSize());
}

void CreateTransferFromLinkDialog::setupFields()
{
    mInputState = new MultiState(2, this);
    auto* linkValidator = new SharedLinkValidator(this);
    connect(linkValidator, &Validator::accepted, this, [this] { mInputState->setState(LinkBit, true); });
    connect(linkValidator, &Validator::rejected, this, [this] { mInputState->setState(LinkBit, false); });
    auto* passphraseValidator = new StringLengthValidator(this);
    passphraseValidator->mMaxLength = kPassphraseLimit;
    connect(passphraseValidator, &Validator::accepted, this, [this] { mInputState->setState(PassphraseBit, true); });
    connect(passphraseValidator, &Validator::rejected, this,
            [this] { mInputState->setState(PassphraseBit, false); });
    connect(mInputState, &MultiState::accepted, this, &CreateTransferFromLinkDialog::updateOkButton);

    ui->link->lineEdit()->setPlaceholderText(tr("Paste Velmorant url link here"));
    ui->link->setValidator(linkValidator);
    ui->link->lineEdit()->setText(QString());
    connect(ui->link->lineEdit(), &QLineEdit::textChanged, this, &CreateTransferFromLinkDialog::onLinkChanged);

    ui->passphrase->setToolTip(toolTipText(15));
    ui->passphrase->setSecret(false);
    ui->passphrase->setValidator(passphraseValidator);
    // An empty passphrase is valid: most links have none.
    mInputState->setState(PassphraseBit, true);
}

void CreateTransferFromLinkDialog::setupTestLink()
{
    // The theme colour is inserted before arg(), so the translated text doesn't pass through the
    // style sheet preparation. The target word is not read; a click just raises linkActivated.
    ui->testLink->setText(
        AppTheme::prepareStyleSheet(QStringLiteral("<a href=\"%1\"><span style=\"text-decoration: underline; color: "
                                                   "$UI_2;\">%2</span></a>"))
            .arg(QStringLiteral("test"), tr("Test Connection")));
    ui->testLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(ui->testLink, &QLabel::linkActivated, this, &CreateTransferFromLinkDialog::requestTest);
}

void CreateTransferFromLinkDialog::setupTargetFolder()
{
    ui->targetDir->lineEdit()->setText(mTargetFolder);
    connect(ui->setTargetDirButton, &QToolButton::clicked, this, [this] {
        UserQuestions* questions = Seam<UserQuestions>::get();
        const QString chosen =
            questions ? questions->chooseFolder(this, tr("Download location"), mTargetFolder) : QString();
        // An empty answer, which is also the case without a UserQuestions object, keeps the
        // current folder. A chosen one reaches the settings later, in accept().
        if (chosen.isEmpty())
            return;
        mTargetFolder = chosen;
        ui->targetDir->lineEdit()->setText(chosen);
    });
}

void CreateTransferFromLinkDialog::showLayout(const QString& title, int height, bool passphrase, bool target,
                                              bool testLink)
{
    mFrame->setTitle(title);
    ui->passphraseLabel->setVisible(passphrase);
    ui->passphrase->setVisible(passphrase);
    ui->targetDirLabel->setVisible(target);
    ui->targetDir->setVisible(target);
    ui->setTargetDirButton->setVisible(target);
    ui->testLink->setVisible(testLink);
    resize(kWidth, height);
}

void CreateTransferFromLinkDialog::onLinkChanged(const QString& text)
{
    // Cleared first, because only the download case sets a title; otherwise one from an earlier
    // link would reach the Result.
    mLinkTitle.clear();
    ui->testLink->hide();
    mCurrentKind = linkKindOf(text, mKinds);
    switch (mCurrentKind) {
    case DownloadLinkKind:
        mLinkTitle = tr("Download link from %1").arg(QUrl(text, QUrl::TolerantMode).host(QUrl::FullyDecoded));
        showLayout(tr("Download Shared Files"), 420, true, true, true);
        break;
    case OpenLinkKind:
        showLayout(tr("Connect to Shared Folder"), 340, true, false, true);
        break;
    case ConnectLinkKind:
        showLayout(tr("Connect to Location"), 260, false, false, false);
        break;
    // Unrecognised text keeps the last layout, though without the test link, and updateOkButton()
    // disables OK when the kind is 0.
    default:
        break;
    }
    updateOkButton();
}

void CreateTransferFromLinkDialog::updateOkButton()
{
    // The link must be of an allowed kind, and the passphrase within its limit.
    ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(mCurrentKind != 0 && mInputState->isAccepted());
}

void CreateTransferFromLinkDialog::checkClipboard()
{
    const QString text = QGuiApplication::clipboard()->text().trimmed();
    const bool candidate = linkKindOf(text, mKinds) != 0;
    ui->pasteLinkButton->setEnabled(candidate);
    // Clipboard text that isn't a usable link leaves the field as it was, so copying something
    // else doesn't wipe the entry.
    if (candidate && ui->link->isEnabled())
        ui->link->lineEdit()->setText(text);
}

void CreateTransferFromLinkDialog::pasteLink()
{
    ui->link->lineEdit()->setText(QGuiApplication::clipboard()->text().trimmed());
}

void CreateTransferFromLinkDialog::showFixedLink(const QUrl& link)
{
    mLink = link;
    // Setting the text runs onLinkChanged(), so the rows and the OK button fit the link before the
    // field is locked.
    ui->link->lineEdit()->setText(link.toString());
    ui->link->setEnabled(false);
    ui->pasteLinkButton->hide();
}

void CreateTransferFromLinkDialog::requestTest()
{
    const int kind = linkKindOf(ui->link->lineEdit()->text(), DownloadLinkKind | OpenLinkKind);
    if (kind == 0)
        return;
    // Hiding ends the running exec() with a result other than 1, and the flag tells run() that
    // this was a test request, not a cancel. The entered text stays in the fields for the next
    // round.
    mTestRequested = true;
    hide();
}

void CreateTransferFromLinkDialog::runConnectionTest()
{
    // Parented to this dialog's parent, since this dialog is hidden during the test.
    ConnectionTestDialog test(parentWidget());
    QString passphrase = ui->passphrase->lineEdit()->text();
    test.setSharedLink(ui->link->lineEdit()->text(), passphrase);
    passphrase.fill(QChar(0));
    test.exec();
}

CreateTransferFromLinkDialog::Result CreateTransferFromLinkDialog::run()
{
    Result result;
    // For example, a click on the test link gives exec 0 with the flag set: the flag is cleared,
    // the test runs and the dialog opens again. If the user then presses OK, exec gives 1 with no
    // flag, and the loop ends.
    while (true) {
        result = Result();
        result.exec = exec();
        if (!mTestRequested)
            break;
        mTestRequested = false;
        runConnectionTest();
    }
    // After a cancel the Result carries just the exec code, with link, folder and passphrase at
    // their defaults.
    if (result.exec == 1) {
        result.link = mLink;
        result.targetFolder = mTargetFolder;
        result.passphrase = mPassphrase;
        result.metadata = {{"name", mLinkTitle}, {"description", ui->link->lineEdit()->text()}};
    }
    return result;
}

void CreateTransferFromLinkDialog::accept()
{
    mLink = QUrl(ui->link->lineEdit()->text(), QUrl::TolerantMode);
    mTargetFolder = ui->targetDir->lineEdit()->text();
    // The passphrase leaves the field in protected form only, like a password; the clear copies
    // are overwritten.
    QString passphrase = ui->passphrase->lineEdit()->text();
    ui->passphrase->lineEdit()->clear();
    // An empty passphrase stays an empty array instead of being encrypted, so a reader of the
    // Result can recognise that none was given.
    mPassphrase = passphrase.isEmpty() ? QByteArray() : PrivateString::encryptQString(passphrase);
    passphrase.fill(QChar(0));
    // The folder is remembered for download links alone; for the other kinds its row is hidden, so
    // it isn't a choice the user made here.
    if (linkAction(mLink) == LinkAction::Download)
        QSettings().setValue(QLatin1String(kDownloadPathKey), mTargetFolder);
    QDialog::accept();
}
