/*
 * Checks the message that passes on a connect link, and how the dialog hands it over.
 * composeMessage() builds HTML from the link, the sharer and a description. The dialog's copy
 * button puts that on the clipboard as HTML and plain text, reports it through a signal and, if
 * the box is ticked, opens a mailto URL.
 */
#include "ui/locations/connectlinkdialog.h"

#include "core/values/linkurl.h"
#include "ui_connectlinkdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QToolButton>

namespace {

// Stands in for the desktop's mail client.
class MailHandler : public QObject {
    Q_OBJECT
public slots:
    // QDesktopServices calls the handler by name through the meta-object system, so this has to
    // stay a slot taking one QUrl.
    void open(const QUrl& url) { opened.append(url); }

public:
    QList<QUrl> opened;
};

TEST(ConnectLinkDialog, MessageHoldsTheLinkTwiceAndEscapesOutsideText)
{
    const QString link = makeLinkUrl(LinkAction::Connect, "host:9000", 8886, "", "alice", "").toString();
    const QString message = ConnectLinkDialog::composeMessage(link, "bob", "");
    // Once as the href and once as the visible text, so the link survives in the plain form too.
    EXPECT_EQ(message.count(link), 2);
    EXPECT_FALSE(message.contains("Description:"));
    EXPECT_TRUE(message.contains("shared by: bob"));

    const QString described = ConnectLinkDialog::composeMessage(link, "<a href=\"editLocation:x\">me</a>", "d & <b>");
    EXPECT_TRUE(described.contains("<p>Description: d &amp; &lt;b&gt;</p>"));
    // The quote and bracket after the address must be escaped, or a sharer's name could add its
    // own link.
    EXPECT_FALSE(described.contains("editLocation:x\">"));
    EXPECT_LT(described.indexOf("Description:"), described.indexOf("Locations are connected"));
}

TEST(ConnectLinkDialog, CopyFillsBothClipboardFormsAndMailsOnlyWhenAsked)
{
    MailHandler mail;
    // The handler is global to the process and mail is a local, so it is unset before the test
    // ends.
    QDesktopServices::setUrlHandler("mailto", &mail, "open");
    const QString link = QStringLiteral("velmorant://alice@host:9000/connect");
    ConnectLinkDialog dialog(nullptr, link, "bob", "");
    QSignalSpy messages(&dialog, &ConnectLinkDialog::statusMessage);
    EXPECT_FALSE(dialog.ui->message->openLinks());

    dialog.ui->copyLinkButton->click();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasHtml());
    EXPECT_TRUE(data->html().contains("href=\"" + link + "\""));
    EXPECT_TRUE(data->text().contains(link));
    EXPECT_FALSE(data->text().contains("<p>"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).value<StatusMessage>().text, QStringLiteral("Message copied to clipboard."));
    EXPECT_TRUE(mail.opened.isEmpty());

    dialog.ui->emailCheckBox->setChecked(true);
    dialog.ui->copyLinkButton->click();
    dialog.ui->copyLinkButton->click();
    ASSERT_EQ(mail.opened.size(), 2);
    EXPECT_EQ(mail.opened[0].scheme(), QStringLiteral("mailto"));
    // The query holds the subject alone; the message travels by clipboard.
    EXPECT_EQ(mail.opened[0].query(QUrl::FullyDecoded), QStringLiteral("subject=Velmorant location connect link"));
    QDesktopServices::unsetUrlHandler("mailto");
}

} // namespace

#include "connectlinkdialog_test.moc"
