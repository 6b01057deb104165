// The send and receive page of the running client against stand-ins on 127.0.0.1 and 127.0.0.2:
// a test transfer from the diagnosis menu that leaves no file behind, and a download link made
// on one server, handed to the running client by a second start with the link on its command
// line, confirmed and downloaded into a folder of Local.
#include "app/application.h"
#include "core/common/instancelock.h"
#include "core/common/localserver.h"
#include "core/monitor/transfersmonitor.h"
#include "core/sendreceive/serverfilejobs.h"
#include "core/sendreceive/transferstartqueue.h"
#include "inprocessclient.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "ui/common/validatedlineedit.h"
#include "ui/locations/setlocationidentitydialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/sendreceive/createtransferfromlinkdialog.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/sendreceive/testtransfer/testtransfers.h"
#include "ui/sendreceive/start/transferstarts.h"
#include "ui/sendreceive/testtransfer/testtransfermenu.h"
#include "ui/sendreceive/testtransfer/testtransferstartdialog.h"
#include "ui_createtransferfromlinkdialog.h"
#include "ui_setlocationidentitydialog.h"
#include "ui_testtransferstartdialog.h"

#include "support/clientrun.h"
#include "support/modalscript.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <fstream>
#include <regex>
#include <sstream>

namespace {

// A missing file gives an empty string, not an error, so a test can poll a file that has yet to
// appear or is still growing.
std::string readBytes(const QString& path)
{
    std::ifstream file(path.toStdString(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void writeBytes(const QString& path, const std::string& bytes)
{
    // The stream can't create folders, so the parent comes first. The stream is a temporary and
    // closes at the end of its statement, so the bytes are in the file when this returns.
    QDir().mkpath(QFileInfo(path).path());
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

// Bytes that differ along the file, so a short or shifted copy shows.
std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    // A xorshift generator: the state must not be zero, or it would stay zero and so would every
    // byte. The fixed start gives the same bytes in each run, and each round contributes the low
    // eight bits.
    uint32_t state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state & 0xff);
    }
    return bytes;
}

// A stand-in serving a "data" root in a folder of its own, for the admin user.
struct Server {
    // The folder is made before the server starts with it as its root. A constructor can't use
    // ASSERT, so the outcome is kept in started and error for the test to check.
    explicit Server(const std::string& address, std::vector<std::string> extra = {})
    {
        QDir().mkpath(root.filePath("data"));
        test_support::StandInOptions options;
        options.address = address;
        options.commandLog = true;
        // The name before the equals sign becomes the top folder on the server, so
        // data("outgoing/report.bin") on disk is /data/outgoing/report.bin to a client.
        options.extraArguments = {"--root", "data=" + root.filePath("data").toStdString()};
        options.extraArguments.insert(options.extraArguments.end(), extra.begin(), extra.end());
        server = std::make_unique<test_support::StandInServer>(options);
        started = server->start(&error);
    }
    QString data(const QString& relative = QString()) const { return root.filePath("data/" + relative); }

    // Declared before the server so that it is destroyed after it: the folder must outlast the
    // process that serves it.
    QTemporaryDir root;
    std::unique_ptr<test_support::StandInServer> server;
    bool started = false;
    std::string error;
};

// Brings a panel to a folder in fixed steps: select the Location, show the browser page, connect
// if needed, wait for the model to finish, then navigate. It returns void because the ASSERT
// macros need that; a failed one leaves this helper only, and the test is marked as failed.
void openFolder(LocationPanel* panel, const Location::ID& id, const std::string& folder)
{
    panel->locationSelector()->setCurrentLocationId(id);
    panel->pageStack()->setCurrentIndex(LocationPanel::kBrowserPage);
    if (panel->connectionState() != connection_state::Connected)
        panel->connectButton()->click();
    ASSERT_TRUE(waitFor([&] { return panel->connectionState() == connection_state::Connected; }));
    // Being connected isn't enough: the model may still be waiting for a listing, and navigation
    // starts only once that is over.
    ASSERT_TRUE(waitFor([&] { return !panel->browser()->fileBrowserModel()->isWaiting(); }));
    ASSERT_TRUE(panel->browser()->fileBrowserModel()->navigateTo(zx::velmorant::RemotePath(folder)));
}

QStringList testFiles(const QString& folder)
{
    // Test transfers are recognised by the start of their file name; folders and other files are
    // ignored.
    return QDir(folder).entryList({QStringLiteral("veltest_*")}, QDir::Files);
}

TEST(DiagnosisEndToEnd, ATestTransferFromTheMenuLeavesNoFileOnEitherServer)
{
    Server alpha("127.0.0.1");
    Server beta("127.0.0.2");
    ASSERT_TRUE(alpha.started) << alpha.error;
    ASSERT_TRUE(beta.started) << beta.error;
    e2e::InProcessClient client;
    ASSERT_TRUE(client.ready()) << client.error();
    const Location::ID alphaId = client.addRemote("Alpha", *alpha.server, test_support::adminUser());
    const Location::ID betaId = client.addRemote("Beta", *beta.server, test_support::adminUser());
    SendReceiveWidget& page = client.page();
    openFolder(page.leftPanel(), alphaId, "/data");
    openFolder(page.rightPanel(), betaId, "/data");

    page.testTransfers()->showMenu();
    QAction* leftToRight = page.testTransfers()->menu()->action(true);
    // Showing the menu starts checks that finish later. Whether the action is enabled means
    // something only once none is pending and the queued events have been handled.
    ASSERT_TRUE(waitFor([&] { return page.testTransfers()->menu()->pendingChecks() == 0; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(leftToRight->isEnabled()) << leftToRight->text().toStdString();
    page.testTransfers()->testMenu()->hide();

    // Both spies exist before the transfer is triggered, so even a very quick end or error is
    // recorded.
    QSignalSpy finished(TransfersMonitor::sSingleton.get(), &TransfersMonitor::transferFinished);
    QSignalSpy errors(&page, &SendReceiveWidget::statusError);
    // The script must be ready before the trigger, because the start dialog is answered while
    // trigger is still running; done is checked right after it returns.
    ModalScript script({[](QWidget* shown) {
        auto* dialog = qobject_cast<TestTransferStartDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        dialog->ui->sizeComboBox->setCurrentText("10");
        dialog->ui->startButton->click();
    }});
    leftToRight->trigger();
    ASSERT_EQ(script.done(), 1);
    // Either outcome ends the wait, so an error is reported at once with its own text and not as a
    // timeout after two minutes.
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty() || !errors.isEmpty(); }, 120000));
    ASSERT_TRUE(errors.isEmpty()) << errors.first().at(0).value<StatusMessage>().text.toStdString();
    EXPECT_EQ(finished.first().at(1).value<monitor::Status>(), monitor::Complete);
    // The transfer's end is not the end of the work: file jobs may still be running. Looking at
    // the folders before both counts are zero could find files that are about to go.
    ASSERT_TRUE(waitFor([&] {
        return page.starts()->started().empty() && page.testTransfers()->fileJobs()->runningCount() == 0;
    }));
    // The folders are read straight from disk, so the result doesn't depend on what the client's
    // panels show.
    EXPECT_TRUE(testFiles(alpha.data()).isEmpty()) << testFiles(alpha.data()).join(',').toStdString();
    EXPECT_TRUE(testFiles(beta.data()).isEmpty()) << testFiles(beta.data()).join(',').toStdString();
}

TEST(LinkDownloadEndToEnd, ALinkOnTheCommandLineOfASecondStartIsConfirmedAndDownloaded)
{
    // The link's server sends to this machine by its reverse dial.
    Server sharer("127.0.0.2");
    ASSERT_TRUE(sharer.started) << sharer.error;
    const std::string bytes = pattern(700000);
    writeBytes(sharer.data("outgoing/report.bin"), bytes);
    const zx::velmorant::SharedApi api = sharer.server->connect();
    ASSERT_TRUE(api->login(test_support::adminUser().name, test_support::adminUser().password));
    zx::velmorant::APIResponse response;
    // The second path is the name inside the manifest. It has no "outgoing" part, so the file is
    // expected directly in the target folder as report.bin.
    ASSERT_TRUE(api->sendCreateManifestFromPaths({{"/data/outgoing/report.bin", "report.bin"}}, &response));
    std::string manifestId;
    response.returnValue.get("manifestId", manifestId);
    // The manifest is built in the background, and the token is created only when it is ready.
    ASSERT_TRUE(api->sendWaitForManifest(manifestId));
    const std::string passphrase = "tulip-harbour-42";
    ASSERT_TRUE(api->sendCreateSharedToken(manifestId, &passphrase, nullptr, nullptr, nullptr, &response));
    std::string token;
    response.returnValue.get("token", token);
    const std::string link =
        "velmorant://127.0.0.2:" + std::to_string(sharer.server->port()) + "/download?token=" + token;

    e2e::InProcessClient client;
    ASSERT_TRUE(client.ready()) << client.error();
    // Paired with it as the client pairs a Location of the link's owner there.
    zx::velmorant::API& local = *LocalServer::sSingleton->connection();
    zx::velmorant::APIResponse info;
    ASSERT_TRUE(local.getServerInfo(&info));
    std::string localKey;
    info.returnValue.get("publicKey", localKey);
    ASSERT_TRUE(api->sendAuthorizeReverseReceiver(localKey));
    ASSERT_TRUE(local.recvAddRegistration("127.0.0.2:" + std::to_string(sharer.server->port())));
    // This client listens where a second start looks for the first one.
    test_support::ClientRun second;
    // The variable points to the second start's folder just for the claim, which puts the lock
    // there. It is put back before the role is asserted, so a failed claim can't leave the client
    // in this process with the wrong folder. The lock object lives to the end of the test, so the
    // later start finds it taken.
    const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(second.runtimeFolder()));
    InstanceLock lock;
    const InstanceLock::Role role = lock.claim(0);
    qputenv("XDG_RUNTIME_DIR", ownRuntime);
    ASSERT_EQ(role, InstanceLock::Role::First);
    // The socket path comes from the lock's own folder, so the second start finds lock and channel
    // in the same place.
    ASSERT_TRUE(client.app().setupAuxWindow(QString::fromStdString(InstanceLock::socketPath(lock.folder()))));

    const QString target = client.root() + QStringLiteral("/home/Incoming");
    QString shownLink;
    QString fetched;
    // The handlers answer the dialogs in the order they appear: first the link, then the server's
    // identity. They run inside the waits below and capture locals by reference, so those must
    // stay alive until then.
    ModalScript script({[&](QWidget* shown) {
                            auto* dialog = qobject_cast<CreateTransferFromLinkDialog*>(shown);
                            ASSERT_NE(dialog, nullptr);
                            shownLink = dialog->ui->link->lineEdit()->text();
                            // A link from the command line is shown for confirmation but can't be
                            // edited.
                            EXPECT_FALSE(dialog->ui->link->isEnabled());
                            dialog->ui->passphrase->lineEdit()->setText(QString::fromStdString(passphrase));
                            dialog->ui->targetDir->lineEdit()->setText(target);
                            dialog->ui->buttons->button(QDialogButtonBox::Ok)->click();
                        },
                        [&](QWidget* shown) {
                            auto* dialog = qobject_cast<SetLocationIdentityDialog*>(shown);
                            ASSERT_NE(dialog, nullptr);
                            // The identity arrives after the dialog has opened, so OK is pressed
                            // only once there is something to accept.
                            ASSERT_TRUE(waitFor([&] { return !dialog->identity().isEmpty(); }));
                            fetched = dialog->identity();
                            dialog->ui->buttons->button(QDialogButtonBox::Ok)->click();
                        }});
    const pid_t start = second.start({"--url", link});
    ASSERT_GT(start, 0);
    // The hand-over waits for this client's answers: its events keep running meanwhile.
    ASSERT_TRUE(waitFor([&] { return !test_support::ClientRun::isAlive(start); }));
    // The process has already ended, so this only collects its exit code; 0 means that it handed
    // the link over.
    EXPECT_EQ(test_support::ClientRun::waitForExit(start, 5000), 0);

    const QString landed = target + QStringLiteral("/report.bin");
    // Comparing the full contents also waits out a partly written file. On a timeout, the number
    // of dialogs answered and the current page tell how far the run got.
    ASSERT_TRUE(waitFor([&] { return readBytes(landed) == bytes; }, 120000))
        << "dialogs: " << script.done() << "; page " << client.window().navBar()->currentPage() << "\n"
        << second.clientLogs();
    EXPECT_EQ(shownLink.toStdString(), link);
    // Both sides are trimmed because they may differ in the line break at the end.
    EXPECT_EQ(fetched.trimmed().toStdString(), QString::fromStdString(sharer.server->certificatePem()).trimmed().toStdString());
    EXPECT_FALSE(QFile::exists(client.root() + QStringLiteral("/home/report.bin"))) << "not in the parent folder";
    EXPECT_EQ(client.window().navBar()->currentPage(), NavBarWidget::TransfersPage);
    // The link's server got a receive token, never this machine's own login, and named this
    // machine by its key alone.
    const std::string log = sharer.server->commandLog();
    // The dot doesn't match a line break, so the empty address must stand on the same log line as
    // the send.createDestination call.
    EXPECT_TRUE(std::regex_search(log, std::regex(R"("send.createDestination".*"destinationAddress": "")"))) << log;
    EXPECT_EQ(log.find(LocalServer::sSingleton->localCredentials().user()), std::string::npos);
}

} // namespace
