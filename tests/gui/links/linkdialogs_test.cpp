/*
 * Drives the two link dialogs and the message view as a user would, by clicking their buttons and
 * opening a context menu, then checks what reached the clipboard, the status messages and the mail
 * handler. The clipboard and StatusHub are shared by the whole process, so a test starts its own
 * spy before the first click and reads each copied value before the next copy replaces it. Mail
 * links are caught by a URL handler and not passed to a mail program. The tests need a running
 * QApplication, with widgets that can be shown.
 */
#include "core/common/statushub.h"
#include "ui/links/downloadlinkdialog.h"
#include "ui/links/downloadlinktemplate.h"
#include "ui/links/uploadlinkdialog.h"
#include "ui_downloadlinkdialog.h"
#include "ui_uploadlinkdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kAppLink = QStringLiteral("velmorant://files.example.test/download?token=ABCDEFGHI-JKLMNO-PQRSTUVWX");

// Receives the URLs that QDesktopServices would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // The handler is registered for the whole process and is called by slot name, so open must
    // stay a slot that takes a QUrl. The destructor unregisters it, or a later mailto link would
    // be sent to a destroyed object.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

QString lastStatus(const QSignalSpy& spy)
{
    // With nothing recorded this gives an empty string, so a status that was never sent shows up
    // as a failed comparison and last() is not called on an empty list.
    return spy.isEmpty() ? QString() : spy.last().at(0).value<StatusMessage>().text;
}

TEST(DownloadLinkDialog, ShowsTheWebLinkRowOnlyWhenBrowsersCanDownload)
{
    QWidget parent;
    const WebShareInfo web{QStringLiteral("https://web.example.test//"), false, 0, QStringLiteral("abc")};
    DownloadLinkDialog dialog(&parent, kAppLink, "alice", "drafts", 2, 30, 0, false, web);
    EXPECT_FALSE(dialog.ui->webLinkField->isHidden());
    EXPECT_EQ(dialog.ui->webLinkField->text(), "https://web.example.test/l/abc");
    EXPECT_EQ(dialog.ui->appLinkField->text(), kAppLink);
    EXPECT_TRUE(dialog.ui->webLinkNote->text().startsWith("If that address does not open"));

    QSignalSpy status(StatusHub::instance(), &StatusHub::statusMessage);
    dialog.ui->copyWebLinkButton->click();
    // The clipboard owns this object and replaces it on the next copy, so both formats are checked
    // before another button is clicked.
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->text(), "https://web.example.test/l/abc");
    EXPECT_TRUE(copied->html().contains("<a href=\"https://web.example.test/l/abc\">"));
    EXPECT_EQ(lastStatus(status), "Download link copied to clipboard.");
    dialog.ui->copyAppLinkButton->click();
    EXPECT_EQ(QApplication::clipboard()->text(), kAppLink);
    EXPECT_EQ(lastStatus(status), "Velmorant App link copied to clipboard.");

    dialog.ui->copyMessageButton->click();
    EXPECT_EQ(lastStatus(status), "Message copied to clipboard.");
    const QMimeData* message = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(message->html().contains("<b>Velmorant App link</b>"));
    EXPECT_TRUE(message->text().startsWith("Package shared by alice\n\n"));
    // The view shows the message without the links, which have rows of their own.
    EXPECT_FALSE(dialog.ui->message->toPlainText().contains("Velmorant App link"));

    // The link id is still set here; the true flag alone has to hide the web link row and its
    // heading.
    DownloadLinkDialog cloud(&parent, kAppLink, "alice", "", 2, 30, 0, false,
                             {web.webShareUrl, true, 0, web.webLinkId});
    EXPECT_TRUE(cloud.ui->webLinkField->isHidden());
    EXPECT_TRUE(cloud.ui->webLinkHeading->isHidden());
    EXPECT_TRUE(cloud.ui->appLinkNote->text().contains("install the app"));
}

TEST(DownloadLinkDialog, FitsItsHeightOnTheFirstShowOnly)
{
    QWidget parent;
    parent.resize(1200, 900);
    DownloadLinkDialog dialog(&parent, kAppLink, "alice", "", 1, 10, 0, true, {});
    dialog.show();
    QSize fitted;
    // Layout may settle over several events. The size counts as final once it is the same before
    // and after a 50 ms wait.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        fitted = dialog.size();
        QTest::qWait(50);
        return dialog.size() == fitted;
    }));
    dialog.resize(fitted.width() + 40, fitted.height() + 90);
    const QSize chosen = dialog.size();
    dialog.hide();
    dialog.show();
    // Gives a fit that is queued on show the time to run; checking at once could pass before it
    // had changed the size.
    QTest::qWait(100);
    EXPECT_EQ(dialog.size(), chosen);
}

TEST(UploadLinkDialog, CopiesTheMessageAndOpensMailOnlyWhenAsked)
{
    QWidget parent;
    UrlCatcher mail;
    UploadLinkDialog dialog(&parent, QStringLiteral("velmorant://files.example.test/open?token=ABCDEFGHI-JKLMNO-PQRSTUVWX"),
                            "bob", "<b>inbox</b>", 0, true);
    QSignalSpy status(StatusHub::instance(), &StatusHub::statusMessage);
    dialog.ui->copyLinkButton->click();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(copied->html().contains("Description: &lt;b&gt;inbox&lt;/b&gt;"));
    // One copy carries two formats: the HTML has the description escaped, while the plain text has
    // it as typed and equals what the view displays.
    EXPECT_EQ(copied->text(), dialog.ui->message->toPlainText());
    EXPECT_TRUE(copied->text().contains("Description: <b>inbox</b>"));
    EXPECT_EQ(lastStatus(status), "Message copied to clipboard.");
    EXPECT_TRUE(mail.urls.isEmpty());

    dialog.ui->emailCheckBox->setChecked(true);
    dialog.ui->copyLinkButton->click();
    ASSERT_EQ(mail.urls.size(), 1);
    EXPECT_EQ(mail.urls[0].toString(), "mailto:?subject=Velmorant shared folder link");
}

TEST(DownloadLinkTemplate, CopyLinkFromAMenuOpenedAtTheOriginCopiesNothing)
{
    DownloadLinkTemplate view;
    view.resize(400, 200);
    view.setMessage(QStringLiteral("<html><body><a href=\"%1\">%1</a></body></html>").arg(kAppLink), QString(),
                    QString());
    view.show();
    // A known text makes a handler that leaves the clipboard alone distinguishable from one that
    // writes an empty string, which is what the origin is expected to give.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    for (const QPoint position : {QPoint(0, 0), QPoint(2, 2)}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, view.viewport()->mapToGlobal(position));
        QApplication::sendEvent(view.viewport(), &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            // The standard menu disables the action where it finds no link; the handler is
            // called directly to see what it copies there.
            if (action->text() == QStringLiteral("Copy &Link Location"))
                emit action->triggered(false);
        }
        // Closed before the next round, so that activePopupWidget() finds the menu of the second
        // position and not this one.
        menu->close();
        EXPECT_EQ(QApplication::clipboard()->text(), position == QPoint(0, 0) ? QString() : kAppLink);
    }
}

} // namespace

#include "linkdialogs_test.moc"
