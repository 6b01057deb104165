#include "ui/mainwindow/mainwindow.h"

#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transfer.h"
#include "core/monitor/transfersmonitor.h"
#include "mainwindowtestapp.h"
#include "support/modalscript.h"
#include "ui/transfers/transferswidget.h"
#include "support/scriptedlocationsui.h"
#include "support/standinserver.h"
#include "ui/common/statuswidget.h"
#include "ui/locations/setlocationidentitydialog.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/sendreceive/createtransferfromlinkdialog.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/sendreceive/start/transferstarts.h"
#include "ui_setlocationidentitydialog.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using Result = CreateTransferFromLinkDialog::Result;

QStringList statusTexts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& call : spy)
        texts << call.at(0).value<StatusMessage>().text;
    return texts;
}

// A main window over a Location model, with the link dialog answered by the test.
class MainWindowLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearTestSettings();
        mModel = std::make_unique<LocationModel>();
        mUi.setEditor([this](const Location&, const QString&, Location*, int) {
            ++mEditorRuns;
            return 0;
        });
        CreateTransferFromLinkDialog::setRunner([this](int kinds, const QUrl& url, QWidget*) {
            mAskedKinds << kinds;
            Result result;
            result.exec = mLinkDialogExec;
            result.link = url.isEmpty() ? mPastedLink : url;
            return result;
        });
        mWindow = std::make_unique<MainWindow>();
    }
    void TearDown() override
    {
        mWindow.reset();
        CreateTransferFromLinkDialog::setRunner({});
        mModel.reset();
    }

    ScriptedLocationsUi mUi;
    std::unique_ptr<LocationModel> mModel;
    std::unique_ptr<MainWindow> mWindow;
    QList<int> mAskedKinds;
    int mLinkDialogExec = 1;
    QUrl mPastedLink;
    int mEditorRuns = 0;
};

} // namespace

TEST_F(MainWindowLinksTest, BadUrlsGiveTheirErrorWithoutPasswordsOrTokens)
{
    struct Case {
        const char* url;
        const char* message;
    };
    const Case cases[] = {
        {"https://bob:hunter2@files.example/x", "Not a Velmorant URL: 'https://bob@files.example/x'."},
        {"velmorant://bob:hunter2@files.example:99999/connect", "Not a Velmorant URL: ''."},
        {"velmorant://bob:hunter2@files.example/download?token=QUAPRT.VINDEL", 
         "Not a valid download URL: 'velmorant://bob@files.example/download?token=***'."},
        {"velmorant://files.example/download?token=QUAPRT.VINDEL.HOSBRAKUM&password=hunter2",
         "Not a valid download URL: 'velmorant://files.example/download?token=***&password=***'."},
        {"velmorant://bob:hunter2@files.example/open", "Not a valid shared folder URL: 'velmorant://bob@files.example/open'."},
        {"velmorant://bob:hunter2@files.example/other?token=QUAPRT.VINDEL.HOSBRAKUM",
         "Not a token or connect URL: 'velmorant://bob@files.example/other?token=***'."},
        {"velmorant://bob:hunter2@files.example/connect?token=QUAPRT.VINDEL.HOSBRAKUM",
         "Not a valid connect URL: 'velmorant://bob@files.example/connect?token=***'."},
    };
    for (const Case& c : cases) {
        QSignalSpy errors(mWindow.get(), &MainWindow::statusError);
        mWindow->handleUrl(QUrl(QString::fromLatin1(c.url)));
        EXPECT_EQ(statusTexts(errors), QStringList{QString::fromUtf8(c.message)}) << c.url;
        const QString shown = mWindow->statusWidget()->messageText();
        EXPECT_FALSE(shown.contains(QStringLiteral("hunter2")) || shown.contains(QStringLiteral("HOSBRAKUM")))
            << shown.toStdString();
    }
    EXPECT_TRUE(mAskedKinds.isEmpty());
    EXPECT_EQ(mModel->rowCount(), 1);
}

TEST_F(MainWindowLinksTest, ConnectLinkPinsTheServerBeforeTheLocationIsAdded)
{
    QList<Location> asked;
    bool trust = false;
    mUi.setIdentityAnswer([&](Location& location) {
        asked << location;
        if (trust)
            location.mHostIdentity = QStringLiteral("PINNED");
        return trust;
    });
    NavBarWidget* bar = mWindow->navBar();
    bar->showLogPanel();
    const QUrl link(QStringLiteral("velmorant://alice:pw@files.example:9000/connect"));

    mWindow->handleUrl(link);
    EXPECT_EQ(mAskedKinds, QList<int>{CreateTransferFromLinkDialog::ConnectLink});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].mVerifyHostIdentity);
    EXPECT_EQ(mModel->rowCount(), 1) << "declined: nothing added";
    EXPECT_EQ(bar->currentPage(), NavBarWidget::LogPage);

    trust = true;
    mWindow->handleUrl(link);
    ASSERT_EQ(mModel->rowCount(), 2);
    const Location& added = *mModel->findById(mModel->data(mModel->index(1), LocationModel::IdRole).toUuid());
    EXPECT_EQ(added.mHostIdentity, QStringLiteral("PINNED"));
    EXPECT_TRUE(added.mVerifyHostIdentity);
    EXPECT_EQ(bar->currentPage(), NavBarWidget::SendReceivePage);
    EXPECT_EQ(mEditorRuns, 0) << "a complete login does not pass the editor";

    // The same link again finds the Location instead of asking again.
    mWindow->handleUrl(link);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(mModel->rowCount(), 2);

    // A cancelled link dialog does nothing.
    mLinkDialogExec = 0;
    bar->showLogPanel();
    mWindow->handleUrl(QUrl(QStringLiteral("velmorant://carol:pw@other.example/connect")));
    EXPECT_EQ(mModel->rowCount(), 2);
    EXPECT_EQ(bar->currentPage(), NavBarWidget::LogPage);
}

// A download link's server is a stranger: nothing is queued (and nothing sent) until the user
// has confirmed the identity it presents, which the temporary Location then keeps pinned.
TEST_F(MainWindowLinksTest, DownloadLinksQueueOnlyOnceTheServerIdentityIsConfirmed)
{
    NavBarWidget* bar = mWindow->navBar();
    bar->showLogPanel();
    QList<Location> asked;
    bool trust = false;
    mUi.setIdentityAnswer([&](Location& location) {
        asked << location;
        if (trust)
            location.mHostIdentity = QStringLiteral("PINNED");
        return trust;
    });
    // No server listens there: the queued start fails on its own.
    const QUrl link(QStringLiteral("velmorant://127.0.0.2:1/download?token=QUAPRT.VINDEL.HOSBRAKUM"));
    mWindow->handleUrl(link);
    EXPECT_EQ(mAskedKinds, QList<int>{CreateTransferFromLinkDialog::DownloadLink});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].mVerifyHostIdentity);
    EXPECT_EQ(bar->currentPage(), NavBarWidget::LogPage) << "declined: nothing queued, the page stays";
    SendReceiveWidget* page = bar->sendReceiveWidget();
    EXPECT_EQ(page->starts()->current(), nullptr);

    trust = true;
    mWindow->handleUrl(link);
    EXPECT_EQ(bar->currentPage(), NavBarWidget::TransfersPage);
    ASSERT_NE(page->starts()->current(), nullptr);
    const Location* temporary = mModel->findById(page->starts()->current()->sendLocationId);
    ASSERT_NE(temporary, nullptr);
    EXPECT_TRUE(temporary->mTransient);
    EXPECT_EQ(temporary->mHostIdentity, QStringLiteral("PINNED"));
    EXPECT_EQ(mModel->rowCount(), 1) << "a download link's Location is not listed";

    // Pasted, the page switches whatever the download did.
    trust = false;
    bar->showLogPanel();
    mPastedLink = link;
    mWindow->openPasteLinkDialog();
    EXPECT_EQ(mAskedKinds.last(), 7);
    EXPECT_EQ(bar->currentPage(), NavBarWidget::TransfersPage);
}

TEST_F(MainWindowLinksTest, MonitorTransferShowsTheTransfersPage)
{
    NavBarWidget* bar = mWindow->navBar();
    mWindow->handleLinkAction(QStringLiteral("monitorTransfer:7:8"));
    EXPECT_EQ(bar->currentPage(), NavBarWidget::WelcomePageIndex);
    mWindow->handleLinkAction(QStringLiteral("monitorTransfer:7"));
    EXPECT_EQ(bar->currentPage(), NavBarWidget::TransfersPage);
}

TEST(MainWindowNotifications, FinishedTransferTexts)
{
    struct Case {
        monitor::Status status;
        uint64_t files;
        uint64_t bytes;
        int64_t elapsedMs;
        const char* error;
        const char* sender;
        const char* text;
    };
    const Case cases[] = {
        {monitor::Complete, 1, 1536, 2500, "", "A", "Transfer complete! A \u279B B | 1 file, 1.50 K bytes | time: 0:00:02"},
        {monitor::Complete, 2, 1536, 2500, "", "A", "Transfer complete! A \u279B B | 2 files, 1.50 K bytes | time: 0:00:02"},
        {monitor::Complete, 0, 0, 0, "", "A", "Transfer complete! A \u279B B | 0 file, 0 B bytes | time: 0:00:00"},
        {monitor::Complete, 1, 1536, 2500, "", "%2 and %5", "Transfer complete! %2 and %5 \u279B B | 1 file, 1.50 K bytes | time: 0:00:02"},
        {monitor::Error, 1, 1536, 2500, "", "A", "Transfer failed. A \u279B B"},
        {monitor::Error, 1, 1536, 2500, "disk  full", "A", "Transfer failed. error: disk full; A \u279B B"},
    };
    for (const Case& c : cases) {
        monitor::Transfer transfer;
        transfer.manifest.totalFiles = c.files;
        transfer.totalBytes = c.bytes;
        transfer.metrics.elapsedMs = c.elapsedMs;
        transfer.errorMessage = c.error;
        EXPECT_EQ(MainWindow::transferFinishedText(transfer, c.status, QString::fromUtf8(c.sender), QStringLiteral("B")),
                  QString::fromUtf8(c.text));
    }
}

TEST_F(MainWindowLinksTest, FinishedTransferOfKnownLocationsIsAnnounced)
{
    TransfersMonitor::sSingleton = TransfersMonitor::make();
    MainWindow window;
    QSignalSpy notes(&window, &MainWindow::statusNotification);
    const QUuid local = Location::sLocalId;
    window.onTransferFinished("t1", monitor::Error, local, QUuid::createUuid());
    EXPECT_EQ(notes.count(), 0) << "a Location that is gone: nothing reported";
    emit TransfersMonitor::sSingleton->transferFinished("t1", monitor::Error, local, local);
    ASSERT_EQ(notes.count(), 1);
    const QString name = mModel->findById(local)->mName;
    EXPECT_EQ(statusTexts(notes).first(), QStringLiteral("Transfer failed. %1 \u279B %1").arg(name));
    EXPECT_EQ(window.statusWidget()->messageText(), QStringLiteral("Transfer failed. %1 \u279B %1").arg(name))
        << "a failure stays on the status line";

    window.statusWidget()->clearMessage();
    emit TransfersMonitor::sSingleton->transferFinished("t1", monitor::Complete, local, local);
    ASSERT_EQ(notes.count(), 2);
    EXPECT_TRUE(window.statusWidget()->messageText().isEmpty()) << "a completion is a notification only";
    TransfersMonitor::sSingleton.reset();
}

// Against a TLS instance: the link's Location is added only after the user accepted the
// fingerprint of the certificate that was fetched from the server.
TEST_F(MainWindowLinksTest, ConnectLinkFetchesTheCertificateForTheUserToAccept)
{
    test_support::StandInOptions options;
    options.address = "127.0.0.2";
    test_support::StandInServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    QUrl link;
    link.setScheme(QStringLiteral("velmorant"));
    link.setHost(QStringLiteral("127.0.0.2"));
    link.setPort(server.port());
    link.setPath(QStringLiteral("/connect"));
    link.setUserName(QString::fromStdString(test_support::adminUser().name));
    link.setPassword(QString::fromStdString(test_support::adminUser().password));

    for (const bool accept : {false, true}) {
        QString details;
        ModalScript script({[&](QWidget* widget) {
            auto* dialog = qobject_cast<SetLocationIdentityDialog*>(widget);
            ASSERT_NE(dialog, nullptr) << widget->metaObject()->className();
            QPushButton* ok = dialog->ui->buttons->button(QDialogButtonBox::Ok);
            ASSERT_TRUE(waitFor([&] { return ok->isEnabled(); }, 30000));
            details = dialog->ui->certTextEdit->toPlainText();
            (accept ? ok : dialog->ui->buttons->button(QDialogButtonBox::Cancel))->click();
        }});
        mWindow->handleUrl(link);
        EXPECT_EQ(script.done(), 1);
        EXPECT_TRUE(details.contains(QStringLiteral("SHA-256: "))) << details.toStdString();
        EXPECT_EQ(mModel->rowCount(), accept ? 2 : 1);
    }
    const Location& added = *mModel->findById(mModel->data(mModel->index(1), LocationModel::IdRole).toUuid());
    EXPECT_EQ(added.mHostIdentity.trimmed().toStdString(), QString::fromStdString(server.certificatePem()).trimmed().toStdString());
    EXPECT_TRUE(added.mVerifyHostIdentity);
}
