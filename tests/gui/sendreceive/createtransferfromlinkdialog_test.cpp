/*
 * Drives the dialog that takes a link, an optional passphrase and a target folder, and checks the
 * link parser it depends on. getLink and getLinkFor block while their dialog is open, so a
 * ModalScript is set up beforehand and runs one step for each dialog that appears, filling in
 * fields and closing it. Only then does the call return a result to check. The dialog also reads
 * the clipboard and the stored settings, so the fixture clears both before each test.
 */
#include "ui/sendreceive/createtransferfromlinkdialog.h"

#include "core/sendreceive/linkkinds.h"
#include "core/values/privatestring.h"
#include "support/modalscript.h"
#include "support/scriptedlocationsui.h"
#include "support/scriptedquestions.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/validatedlineedit.h"
#include "ui/diagnostics/connectiontestdialog.h"

#include "ui_createtransferfromlinkdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

namespace {

using Dialog = CreateTransferFromLinkDialog;

// One sample for each kind. Download and open links carry a token of three parts joined by dots,
// while a connect link names a user and has no token.
const QString kDownload = QStringLiteral("velmorant://files.example:9000/download?token=QUAPRT.VINDEL.HOSBRAKUM");
const QString kOpen = QStringLiteral("velmorant://files.example/open?token=QUAPRT.VINDEL.HOSBRAKUM");
const QString kConnect = QStringLiteral("velmorant://alice@files.example/connect");

Dialog& linkDialog(QWidget* shown)
{
    auto* dialog = qobject_cast<Dialog*>(shown);
    EXPECT_NE(dialog, nullptr);
    return *dialog;
}

QPushButton* okButton(Dialog& dialog)
{
    return dialog.ui->buttons->button(QDialogButtonBox::Ok);
}

// The banner title changes with the kind of link, so the tests use it to tell which layout is
// active.
QString bannerTitle(Dialog& dialog)
{
    return dialog.findChild<DialogBanner*>()->title();
}

class CreateTransferFromLinkDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removes a download folder remembered by an earlier test, which a new dialog would
        // otherwise offer as its target.
        QSettings().clear();
        QApplication::clipboard()->clear();
    }
    // A link left on the clipboard would be picked up by the next link dialog to open.
    void TearDown() override { QApplication::clipboard()->clear(); }

    QWidget mParent;
};

TEST(LinkKinds, ExactSchemeAndTokenRules)
{
    // allowed is a mask of acceptable kinds, with 7 covering all three, and a kind of 0 means that
    // the text is refused.
    struct Case {
        QString text;
        int allowed;
        int kind;
    };
    // A well-formed link of a kind not allowed is refused just like a malformed one. The scheme
    // must be in lower case, although URL schemes usually ignore case, and the token must be
    // present and have its full form: "ABC" is not enough.
    const Case cases[] = {
        {kDownload, 7, DownloadLinkKind},
        {kDownload, OpenLinkKind | ConnectLinkKind, 0},
        {kOpen, 7, OpenLinkKind},
        {kConnect, 7, ConnectLinkKind},
        {kConnect, DownloadLinkKind, 0},
        {QStringLiteral("Velmorant://alice@files.example/connect"), 7, 0},
        {QStringLiteral("VELMORANT://files.example/download?token=QUAPRT.VINDEL.HOSBRAKUM"), 7, 0},
        {QStringLiteral("velmorant://files.example/download?token=ABC"), 7, 0},
        {QStringLiteral("velmorant://files.example/open"), 7, 0},
        {QStringLiteral("https://files.example/download?token=QUAPRT.VINDEL.HOSBRAKUM"), 7, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linkKindOf(c.text, c.allowed), c.kind) << c.text.toStdString() << " " << c.allowed;
}

TEST_F(CreateTransferFromLinkDialogTest, TheClipboardOffersOnlyLinksOfTheAskedKinds)
{
    // A valid link, but of a kind this dialog is not asked for, and padded with blanks.
    QApplication::clipboard()->setText("  " + kConnect + "\n");
    // Starts out opposite to the expected value, as does field, so the checks below cannot pass
    // unless the step has run.
    bool pasteEnabled = true;
    QString field = QStringLiteral("unset");
    ModalScript script({[&](QWidget* shown) {
        Dialog& dialog = linkDialog(shown);
        pasteEnabled = dialog.ui->pasteLinkButton->isEnabled();
        field = dialog.ui->link->lineEdit()->text();
        // A download link turning up on the clipboard is taken at once.
        QApplication::clipboard()->setText(kDownload + "  ");
        // Lets the clipboard's change notification reach the dialog before its reaction is
        // checked.
        QApplication::processEvents();
        EXPECT_TRUE(dialog.ui->pasteLinkButton->isEnabled());
        // The blanks after the link on the clipboard are trimmed off.
        EXPECT_EQ(dialog.ui->link->lineEdit()->text(), kDownload);
        EXPECT_TRUE(okButton(dialog)->isEnabled());
        dialog.reject();
    }});
    // Blocks until the step above rejects the dialog, so the captured variables are set once it
    // returns.
    const Dialog::Result result = Dialog::getLink(Dialog::DownloadLink, &mParent);
    ASSERT_EQ(script.done(), 1);
    EXPECT_FALSE(pasteEnabled);
    EXPECT_EQ(field, "");
    // A rejected dialog returns nothing the user entered, even though a valid link was in the
    // field when it closed.
    EXPECT_EQ(result.exec, 0);
    EXPECT_TRUE(result.link.isEmpty());
    EXPECT_TRUE(result.targetFolder.isEmpty());
    EXPECT_TRUE(result.passphrase.isEmpty());
    EXPECT_TRUE(result.metadata.empty());
}

TEST_F(CreateTransferFromLinkDialogTest, EachKindOfLinkGetsItsLayoutAndOnlyValidTextsEnableOk)
{
    // Built directly rather than through getLink, so the test can change fields and look at the
    // dialog without a modal loop.
    Dialog dialog(Dialog::DownloadLink | Dialog::SharedFolderLink | Dialog::ConnectLink, &mParent);
    // isVisible() is false for every child until the dialog itself is shown.
    dialog.show();
    EXPECT_EQ(bannerTitle(dialog), "Paste Link");
    QLineEdit* link = dialog.ui->link->lineEdit();
    QLineEdit* passphrase = dialog.ui->passphrase->lineEdit();
    EXPECT_FALSE(okButton(dialog)->isEnabled());

    // Setting the text is enough to switch the layout. A connect link needs neither a passphrase
    // nor a folder, so both are hidden and OK is enabled at once.
    link->setText(kConnect);
    EXPECT_EQ(bannerTitle(dialog), "Connect to Location");
    EXPECT_FALSE(dialog.ui->passphrase->isVisible());
    EXPECT_FALSE(dialog.ui->targetDir->isVisible());
    EXPECT_FALSE(dialog.ui->testLink->isVisible());
    EXPECT_TRUE(okButton(dialog)->isEnabled());

    link->setText(QStringLiteral("Velmorant://alice@files.example/connect"));
    EXPECT_FALSE(okButton(dialog)->isEnabled()) << "the scheme is written exactly";

    link->setText(kOpen);
    EXPECT_EQ(bannerTitle(dialog), "Connect to Shared Folder");
    EXPECT_TRUE(dialog.ui->passphrase->isVisible());
    EXPECT_FALSE(dialog.ui->targetDir->isVisible());
    EXPECT_TRUE(dialog.ui->testLink->isVisible());
    EXPECT_TRUE(okButton(dialog)->isEnabled());

    link->setText(kDownload);
    EXPECT_EQ(bannerTitle(dialog), "Download Shared Files");
    EXPECT_TRUE(dialog.ui->targetDir->isVisible());
    EXPECT_TRUE(dialog.ui->setTargetDirButton->isVisible());
    EXPECT_EQ(dialog.size(), QSize(650, 420));
    EXPECT_TRUE(okButton(dialog)->isEnabled());

    // The link is still valid here, so the passphrase length alone decides: 140 characters is the
    // longest accepted.
    passphrase->setText(QString(141, QLatin1Char('p')));
    EXPECT_FALSE(okButton(dialog)->isEnabled()) << "141 characters";
    passphrase->setText(QString(140, QLatin1Char('p')));
    EXPECT_TRUE(okButton(dialog)->isEnabled()) << "140 characters";

    // The token has one part instead of three. The text counts as no link at all, which also takes
    // the connection test away again.
    link->setText(QStringLiteral("velmorant://files.example/download?token=QUAPRT"));
    EXPECT_FALSE(okButton(dialog)->isEnabled()) << "not a link token";
    EXPECT_FALSE(dialog.ui->testLink->isVisible());
}

TEST_F(CreateTransferFromLinkDialogTest, AcceptedDownloadsRememberTheirFolderAndOpenLinksDoNot)
{
    ScriptedQuestions questions;
    questions.setFolder([](const QString&) { return QStringLiteral("/tmp/chosen"); });
    // One step for each getLink call below, in the same order.
    ModalScript script({[](QWidget* shown) {
                            Dialog& dialog = linkDialog(shown);
                            dialog.ui->link->lineEdit()->setText(kOpen);
                            dialog.ui->passphrase->lineEdit()->setText("secret");
                            okButton(dialog)->click();
                        },
                        [](QWidget* shown) {
                            Dialog& dialog = linkDialog(shown);
                            dialog.ui->link->lineEdit()->setText(kDownload);
                            dialog.ui->setTargetDirButton->click();
                            okButton(dialog)->click();
                        }});
    const Dialog::Result open = Dialog::getLink(7, &mParent);
    EXPECT_EQ(open.exec, 1);
    EXPECT_EQ(open.link, QUrl(kOpen));
    // Protected like a password, and gone from the field.
    EXPECT_EQ(PrivateString::decrypt(open.passphrase), "secret");
    EXPECT_NE(open.passphrase, QByteArray("secret"));
    // An open link gets no name of its own and keeps the full link as its description; a download
    // link is named after its host, without the port.
    EXPECT_EQ(open.metadata.at("name"), "");
    EXPECT_EQ(open.metadata.at("description"), kOpen);
    // Checked before the second call, because accepting a download is what stores this key.
    EXPECT_FALSE(QSettings().contains("links/downloadPath"));

    const Dialog::Result download = Dialog::getLink(7, &mParent);
    EXPECT_EQ(download.exec, 1);
    EXPECT_EQ(download.targetFolder, "/tmp/chosen");
    EXPECT_EQ(download.metadata.at("name"), "Download link from files.example");
    EXPECT_EQ(QSettings().value("links/downloadPath").toString(), "/tmp/chosen");
}

TEST_F(CreateTransferFromLinkDialogTest, AGivenLinkIsShownReadOnlyWithTheDownloadLayout)
{
    // Stored before the dialog opens, which then shows it as the target folder, so OK can be
    // pressed without choosing one.
    QSettings().setValue("links/downloadPath", "/tmp/kept");
    ModalScript script({[](QWidget* shown) {
        Dialog& dialog = linkDialog(shown);
        EXPECT_FALSE(dialog.ui->link->isEnabled());
        EXPECT_FALSE(dialog.ui->pasteLinkButton->isVisible());
        EXPECT_TRUE(dialog.ui->targetDir->isVisible());
        EXPECT_EQ(dialog.ui->targetDir->lineEdit()->text(), "/tmp/kept");
        EXPECT_EQ(bannerTitle(dialog), "Download Shared Files");
        okButton(dialog)->click();
    }});
    // The link comes from the caller, so the dialog locks its field and hides the paste button,
    // and returns the same link on OK.
    const Dialog::Result result = Dialog::getLinkFor(Dialog::DownloadLink, QUrl(kDownload), &mParent);
    ASSERT_EQ(script.done(), 1);
    EXPECT_EQ(result.exec, 1);
    EXPECT_EQ(result.link, QUrl(kDownload));
    EXPECT_EQ(result.targetFolder, "/tmp/kept");
}

// Test Connection leaves for the connection test and comes back to the same contents.
TEST_F(CreateTransferFromLinkDialogTest, TestConnectionComesBackToTheSameLink)
{
    ScriptedLocationsUi locations;
    // Nobody listens there; the test ends on its own.
    const QString link = QStringLiteral("velmorant://127.0.0.1:1/download?token=QUAPRT.VINDEL.HOSBRAKUM");
    QString testedTitle;
    QString backLink;
    QString backPassphrase;
    // One getLink call passes through three dialogs: the link dialog, the connection test, and the
    // link dialog again with its contents restored.
    ModalScript script({[&](QWidget* shown) {
                            Dialog& dialog = linkDialog(shown);
                            dialog.ui->link->lineEdit()->setText(link);
                            dialog.ui->passphrase->lineEdit()->setText("pw");
                            // Emits the label's signal directly, which stands for a click on its
                            // link.
                            emit dialog.ui->testLink->linkActivated("test");
                        },
                        [&](QWidget* shown) {
                            auto* test = qobject_cast<ConnectionTestDialog*>(shown);
                            ASSERT_NE(test, nullptr);
                            testedTitle = test->mFrame->mBanner->title();
                            // Closing the test dialog is what brings the link dialog back.
                            test->reject();
                        },
                        [&](QWidget* shown) {
                            Dialog& dialog = linkDialog(shown);
                            backLink = dialog.ui->link->lineEdit()->text();
                            backPassphrase = dialog.ui->passphrase->lineEdit()->text();
                            dialog.reject();
                        }});
    const Dialog::Result result = Dialog::getLink(Dialog::DownloadLink, &mParent);
    // All three steps must have run, or the values compared below were never filled in.
    ASSERT_EQ(script.done(), 3);
    EXPECT_TRUE(testedTitle.startsWith("Testing link: ")) << testedTitle.toStdString();
    EXPECT_EQ(backLink, link);
    EXPECT_EQ(backPassphrase, "pw");
    // The result comes from the last dialog, which was rejected; leaving for the test does not
    // count as accepting.
    EXPECT_EQ(result.exec, 0);
}

} // namespace
