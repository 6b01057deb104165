/*
 * Composes an HTML invitation to connect to a location, shows it in a modal dialog and copies it
 * as rich and plain text. The constructor sets the HTML first, then fits the field's height to it,
 * and then sizes the scroll area from the result, so these steps depend on their order. The copy
 * button leads to copyMessage(), which can also open a new e-mail.
 */
#include "ui/locations/connectlinkdialog.h"

#include "core/common/statushub.h"
#include "core/values/makerwebsite.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui_connectlinkdialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMimeData>
#include <QUrl>

namespace {

const QString kHtmlBegin = QStringLiteral("<html><body>");
const QString kHtmlEnd = QStringLiteral("</body></html>");

} // namespace

QString ConnectLinkDialog::composeMessage(const QString& link, const QString& sharedBy, const QString& description)
{
    // Escaped once for use both as the href value and as the visible text. A quote becomes &quot;
    // and so does not end the attribute early, and & becomes &amp;.
    const QString escapedLink = link.toHtmlEscaped();
    QString message = kHtmlBegin;
    message += QStringLiteral("<p>Use the following link to access a location shared by: %1").arg(sharedBy.toHtmlEscaped());
    message += QStringLiteral("<br><big><a href=\"%1\">%2</a></big></p>").arg(escapedLink).arg(escapedLink);
    // An empty description drops the whole paragraph, so no bare label is left in the message.
    if (!description.isEmpty())
        message += QStringLiteral("<p>Description: %1</p>").arg(description.toHtmlEscaped());
    message += QStringLiteral("<p>Locations are connected using the Velmorant app. If you already have Velmorant, "
                              "simply click the link to connect.</p>");
    message += QStringLiteral("<p>Fill in actual username and password in next dialog to view the location file "
                              "system. If you do not have user credentials, please request it from the link owner.</p>");
    message += QStringLiteral("<p>If you don\u2019t have Velmorant, click here to install the app before connecting:"
                              "<br><a href=\"%1\">%2</a></p>")
                   .arg(maker_web::appDownloadPageUrl())
                   .arg(maker_web::appDownloadPageUrl());
    message += kHtmlEnd;
    return message;
}

ConnectLinkDialog::ConnectLinkDialog(QWidget* parent, const QString& link, const QString& sharedBy,
                                     const QString& description)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ConnectLinkDialog>())
{
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(false);

    ui->setupUi(new QWidget(this));
    ui->message->setHtml(composeMessage(link, sharedBy, description));
    // Has to run after setHtml(), since it measures the document, and before the sizeHint() below,
    // which the field's new minimum height feeds into.
    fitMessageToDocument();

    mFrame = new ScrollablePropertyWidget(QStringLiteral("Connect Link"), this);
    mFrame->mContentLayout->addWidget(ui->MessageSection);
    mFrame->setScrollAreaMinimumSize(ui->MessageSection->sizeHint());
    mFrame->finishScroll();
    setLayout(mFrame->mMainLayout);
    restoreDialogGeometry(this, parent, QSize(), QSize());

    ui->copyLinkButton->setToolTip(toolTipText(34));
    connect(ui->copyLinkButton, &QToolButton::clicked, this, &ConnectLinkDialog::copyMessage);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    StatusHub::relay(this);
}

ConnectLinkDialog::~ConnectLinkDialog() = default;

void ConnectLinkDialog::fitMessageToDocument()
{
    QTextDocument* document = ui->message->document();
    // Wraps the text at the narrowest width the field can have, where it needs the most lines;
    // without a text width the height would not reflect that wrapping.
    document->setTextWidth(ui->message->minimumWidth());
    // Adds the frame at top and bottom and 4 spare pixels, which also cover the fraction that
    // int() cuts off. A document height of 180.6 with a frame width of 1 gives 180 + 2 + 4 = 186.
    const int height = int(document->size().height()) + 2 * ui->message->frameWidth() + 4;
    // The minimum is raised but not lowered: 186 replaces a minimum of 150, while one of 200
    // stays.
    ui->message->setMinimumHeight(std::max(height, ui->message->minimumHeight()));
}

void ConnectLinkDialog::copyMessage()
{
    auto* data = new QMimeData;
    // Both formats are offered, so that a target without HTML support can still paste the text.
    data->setHtml(ui->message->toHtml());
    data->setText(ui->message->toPlainText());
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
    emit statusMessage(StatusMessage(QStringLiteral("Message copied to clipboard.").simplified()));
    // The mail gets just a subject; its body has to be pasted from the clipboard, which is already
    // filled at this point.
    if (ui->emailCheckBox->isChecked())
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:?subject=Velmorant location connect link")));
}
