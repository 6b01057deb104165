#include "ui/sendreceive/createtransferfromlinkdialog.h"

#include "core/values/linkurl.h"
#include "ui/common/dialogs/gettextdialog.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/validators/sharedlinkvalidator.h"
#include "ui_gettextdialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>

namespace {

CreateTransferFromLinkDialog::Runner& runner()
{
    static CreateTransferFromLinkDialog::Runner stored;
    return stored;
}

} // namespace

void CreateTransferFromLinkDialog::setRunner(Runner replacement)
{
    runner() = std::move(replacement);
}

CreateTransferFromLinkDialog::Result CreateTransferFromLinkDialog::getLink(int kinds, QWidget* parent)
{
    if (runner())
        return runner()(kinds, QUrl(), parent);
    GetTextDialog dialog(QObject::tr("Paste Link"), QObject::tr("Paste a download, shared folder or connect link:"),
                         parent);
    auto* validator = new SharedLinkValidator(&dialog);
    dialog.ui->textEdit->setValidator(validator);
    const QString clipboard = QApplication::clipboard()->text().trimmed();
    int pos = 0;
    QString candidate = clipboard;
    if (validator->validate(candidate, pos) == QValidator::Acceptable)
        dialog.ui->textEdit->setText(clipboard);
    dialog.updateOkButton();
    Result result;
    result.exec = dialog.exec();
    if (result.exec == 1)
        result.link = QUrl(dialog.ui->textEdit->text().trimmed(), QUrl::TolerantMode);
    return result;
}

CreateTransferFromLinkDialog::Result CreateTransferFromLinkDialog::getLinkFor(int kind, const QUrl& url,
                                                                             QWidget* parent)
{
    if (runner())
        return runner()(kind, url, parent);
    MessageDialog dialog(QObject::tr("Open Link"),
                         QStringLiteral("<p>%1</p><p>%2</p>")
                             .arg(QObject::tr("Follow this link?"), shownUrlText(url).toHtmlEscaped()),
                         parent);
    dialog.setButtonText(QDialogButtonBox::Yes, QObject::tr("Continue"));
    dialog.setButtonText(QDialogButtonBox::No, QObject::tr("Cancel"));
    Result result;
    result.exec = dialog.exec();
    result.link = url;
    return result;
}
