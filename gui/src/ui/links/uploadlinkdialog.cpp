/*
 * Shows the message built for a shared folder and copies it to the clipboard on request. The
 * constructor builds the message once from its arguments, puts it into the form and ties the copy
 * button to copyMessage(). That method copies first, then reports the copy through statusMessage,
 * and last opens a new e-mail if the box is ticked.
 */
#include "ui/links/uploadlinkdialog.h"

#include "core/links/linkmessages.h"
#include "core/common/statushub.h"
#include "ui/links/downloadlinktemplate.h"
#include "ui_uploadlinkdialog.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "core/values/texts/tooltiptext.h"

#include <QDesktopServices>
#include <QUrl>

UploadLinkDialog::UploadLinkDialog(QWidget* parent, const QString& link, const QString& userName,
                                   const QString& description, quint64 expiryTime, bool passwordRequired)
    : QDialog(parent)
    , ui(std::make_unique<Ui::UploadLinkDialog>())
    , mLink(link)
{
    // A parent is required, but Q_ASSERT checks this in debug builds alone.
    Q_ASSERT(parent);
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(false);
    ui->setupUi(new QWidget(this));
    // No plain text of our own: a copy takes the document's.
    ui->message->setMessage(buildUploadLinkMessage(link, userName, description, expiryTime, passwordRequired),
                            QString(), QString());

    mFrame = new ScrollablePropertyWidget(tr("Shared folder"), this);
    mFrame->mMainLayout->addWidget(ui->MessageSection);
    setLayout(mFrame->mMainLayout);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    restoreDialogGeometry(this, parent, QSize(), QSize());

    ui->copyLinkButton->setToolTip(toolTipText(34));
    connect(ui->copyLinkButton, &QToolButton::clicked, this, &UploadLinkDialog::copyMessage);

    StatusHub::relay(this);
}

UploadLinkDialog::~UploadLinkDialog() = default;

void UploadLinkDialog::copyMessage()
{
    ui->message->copyToClipboard();
    emit statusMessage(StatusMessage(tr("Message copied to clipboard.")));
    // The mailto link carries a subject and no body, so the user pastes the message from the
    // clipboard; that is why the copy comes first.
    if (ui->emailCheckBox->isChecked())
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:?subject=Velmorant shared folder link")));
}
