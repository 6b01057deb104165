/*
 * Builds a modal, frameless dialog around one finished link message. The constructor has the
 * message composed, fills the web link and app link rows, and moves the form's parts into a
 * scrollable frame whose layout becomes the dialog's. The copy buttons put one link or the whole
 * message on the clipboard and confirm it through statusMessage. After the first show, a queued
 * step fits the height to the content.
 */
#include "ui/links/downloadlinkdialog.h"

#include "core/links/linkmessages.h"
#include "core/common/statushub.h"
#include "ui/links/downloadlinktemplate.h"
#include "ui_downloadlinkdialog.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "widgets/src/apptheme.h"
#include "core/values/texts/tooltiptext.h"

#include <QScrollArea>
#include <QTimer>

DownloadLinkDialog::DownloadLinkDialog(QWidget* parent, const QString& link, const QString& userName,
                                       const QString& description, quint64 totalFiles, quint64 totalSize,
                                       quint64 expiryTime, bool passwordRequired, const WebShareInfo& web)
    : QDialog(parent)
    , ui(std::make_unique<Ui::DownloadLinkDialog>())
    , mLink(link)
{
    Q_ASSERT(parent);
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(false);
    // The form is built on a helper child, not on the dialog itself: a widget holds one layout,
    // and the dialog takes mFrame's further down. The addWidget calls then re-parent the form's
    // parts into the frame.
    ui->setupUi(new QWidget(this));

    const DownloadLinkMessage message = buildDownloadLinkMessage(
        {link, userName, description, totalFiles, totalSize, expiryTime, passwordRequired, web});
    ui->message->setMessage(message.html, message.plainText, message.displayHtml);

    AppTheme::applyStyleSheet(ui->message,
                              QStringLiteral("QTextBrowser { $FONT_SIZE_14; background: transparent; border: none; }"));
    AppTheme::applyStyleSheet(ui->messageFrame, QStringLiteral("QFrame#messageFrame { background-color: $UI_7; "
                                                               "border: 1px solid palette(dark); }"));
    AppTheme::applyStyleSheet(ui->webLinkHeading, QStringLiteral("QLabel { font-weight: bold; }"));
    AppTheme::applyStyleSheet(ui->appLinkHeading, QStringLiteral("QLabel { font-weight: bold; }"));
    // The rows get the result of acceptedWebShare, while the message builder above received web as
    // it was passed in.
    showLinks(acceptedWebShare(web));

    mFrame = new ScrollablePropertyWidget(tr("Download Link Information"), this);
    mFrame->mContentLayout->addWidget(ui->MessageSection);
    mFrame->finishScroll();
    mFrame->mMainLayout->addWidget(ui->buttonsGroup);
    setLayout(mFrame->mMainLayout);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    restoreDialogGeometry(this, parent, QSize(680, 560), QSize());

    ui->copyMessageButton->setToolTip(toolTipText(34));
    connect(ui->copyMessageButton, &QPushButton::clicked, this, &DownloadLinkDialog::copyMessage);
    AppTheme::setPrimaryStyle(ui->copyMessageButton);

    StatusHub::relay(this);
}

DownloadLinkDialog::~DownloadLinkDialog() = default;

// Call it once only: each call would connect the copy buttons again, and one click would then copy
// and report several times.
void DownloadLinkDialog::showLinks(const WebShareInfo& web)
{
    // One answer decides both whether the four web widgets show and which note the app link gets,
    // so the note agrees with the rows on screen.
    const bool webShown = webLinkAvailable(web);
    for (QWidget* widget : {static_cast<QWidget*>(ui->webLinkHeading), static_cast<QWidget*>(ui->webLinkField),
                            static_cast<QWidget*>(ui->copyWebLinkButton), static_cast<QWidget*>(ui->webLinkNote)})
        widget->setVisible(webShown);
    const QString webField = webFieldText(web);
    ui->webLinkField->setText(webField);
    ui->webLinkNote->setText(webLinkNote(web, true));
    ui->appLinkField->setText(mLink);
    ui->appLinkNote->setText(appLinkNote(webShown, true));
    // setText leaves the cursor at the end, which would scroll a long link to its tail; position 0
    // shows its start.
    ui->webLinkField->setCursorPosition(0);
    ui->appLinkField->setCursorPosition(0);

    styleCopyButton(ui->copyWebLinkButton);
    styleCopyButton(ui->copyAppLinkButton);
    const QString webLabel = tr("Download link");
    connect(ui->copyWebLinkButton, &QToolButton::clicked, this,
            [this, webField, webLabel] { copyLink(webField, webLabel); });
    connect(ui->copyAppLinkButton, &QToolButton::clicked, this,
            [this] { copyLink(mLink, tr("Velmorant App link")); });
}

void DownloadLinkDialog::styleCopyButton(QWidget* button)
{
    button->setFixedSize(28, 28);
    button->setCursor(Qt::PointingHandCursor);
    // Only the first literal passes through arg, which replaces each %1 in it, giving
    // :zx/svg/copy, :zx/svg/copy-hover and :zx/svg/copy-pressed. The $ names are left for
    // applyStyleSheet.
    const QString style = QStringLiteral("QToolButton { border: none; background: transparent; image: url(%1); } "
                                         "QToolButton:hover { image: url(%1-hover); } "
                                         "QToolButton:pressed { image: url(%1-pressed); }")
                              .arg(QStringLiteral(":zx/svg/copy"))
        + QStringLiteral(" QToolButton { border-radius: 4px; } QToolButton:hover { background-color: $UI_6; } "
                         "QToolButton:pressed { background-color: $UI_5; }");
    AppTheme::applyStyleSheet(button, style);
}

void DownloadLinkDialog::copyLink(const QString& link, const QString& label)
{
    copyLinkToClipboard(link);
    // The status text names the link by its label, so the link itself does not appear there.
    emit statusMessage(StatusMessage(tr("%1 copied to clipboard.").arg(label)));
}

void DownloadLinkDialog::copyMessage()
{
    ui->message->copyToClipboard();
    emit statusMessage(StatusMessage(tr("Message copied to clipboard.")));
}

void DownloadLinkDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Hiding and showing the dialog again brings further show events; the flag limits the fit to
    // the first and leaves a later size alone.
    if (mShown)
        return;
    mShown = true;
    // The zero timer runs fitHeight from the event loop, once this show has been handled; measured
    // here, the viewport could still have its old height.
    QTimer::singleShot(0, this, &DownloadLinkDialog::fitHeight);
}

void DownloadLinkDialog::fitHeight()
{
    auto* area = findChild<QScrollArea*>();
    if (!area || !area->widget())
        return;
    // The difference is applied to the whole dialog, so the parts around the scroll area keep
    // their height. With a content hint of 500, a frame width of 1 and a viewport of 420, delta is
    // 82 and the dialog grows by 82; a negative delta shrinks it.
    const int delta = area->widget()->sizeHint().height() + 2 * area->frameWidth() - area->viewport()->height();
    if (delta == 0)
        return;
    resize(width(), height() + delta);
    // resize keeps the top-left corner and moves the bottom edge, so the geometry helper runs once
    // more for the new height.
    restoreDialogGeometry(this, parentWidget(), QSize(), QSize());
}
