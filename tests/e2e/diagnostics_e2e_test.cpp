// A transfer between two remote stand-ins, started by the client's own start request and followed
// by its monitor; the integrity check opened for it proves every file arrived, and a console on
// the sending server answers "i".
#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/sendreceive/starttransferrequest.h"
#include "inprocessclient.h"
#include "ui/diagnostics/connectionconsoledialog.h"
#include "ui/diagnostics/integritycheckdialog.h"
#include "ui/mainwindow/mainwindow.h"

#include "support/filebytes.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>


namespace {

using test_support::writeFile;

// Starts transfers and may list, rename, delete and make folders (the check lists both sides).
const test_support::StandInUser& operatorUser()
{
    // A static local is built on the first call and lives to the end of the process, so the
    // returned reference holds for the server options and for both Locations that use it.
    static const test_support::StandInUser sUser{"operator", "operator-Pa55word", true, false, false, 0x1b};
    return sUser;
}

// Both paths are as the servers see them, not paths on this disk. The type defaults to a plain
// file, so an entry for a folder has to say so.
FilesData dropped(const std::string& path, const std::string& destination, uint16_t type = FilesData::FileType)
{
    FilesData file;
    file.path = path;
    file.logicalPath = destination;
    file.type = type;
    return file;
}

// Starts the drop of a file and a folder from the sender's "/data/out" into the receiver's "/data/in"
// and gives back the transfer id, or "" with the request's error.
std::string startTransfer(const Location::ID& from, const Location::ID& to, std::string* error)
{
    // The request is built from the sender's Location, so it is the sender that gets asked to
    // start. The result of findById is dereferenced at once, so the Location must be in the model
    // before this is called.
    StartTransferRequestPtr request = makeStartTransferRequest(*LocationModel::sSingleton->findById(from));
    request->setTransfer(from, to,
                         {dropped("/data/out/report.txt", "/data/in/report.txt"),
                          dropped("/data/out/reel", "/data/in/reel", FilesData::DirectoryType)},
                         QString(), QString(), "/data/in", {}, 1, 0, {{"name", QStringLiteral("Checked")}});
    // -1 stands for "not completed yet"; the wait below ends as soon as a code of 0 or more has
    // been stored.
    int result = -1;
    // Declared after the result, so it is destroyed first and takes the connection with it. A
    // completion that comes after the wait has given up therefore can't write to a variable that
    // is gone.
    QObject context;
    QObject::connect(request.get(), &AsyncAPIRequest::completed, &context, [&result](int code) { result = code; });
    // Started after the connection is made, so that an early completion isn't missed.
    request->startOnce();
    if (!waitFor([&result] { return result >= 0; })) {
        *error = "the start did not end";
        return {};
    }
    // When the request has no id to give, its error text goes to the caller, which tests the id
    // for being empty and prints the text in that case.
    std::string id;
    if (!request->result(id))
        *error = request->errorText().toStdString();
    return id;
}

TEST(DiagnosticsEndToEnd, IntegrityCheckOfATransferPassesAndTheConsoleAnswers)
{
    // The folders are declared before the servers, and the servers before the client, so that
    // destruction runs the other way: client, servers, then the files they worked on.
    QTemporaryDir senderFolder;
    QTemporaryDir receiverFolder;
    const std::string senderRoot = senderFolder.path().toStdString();
    writeFile(senderRoot + "/data/out/report.txt", "what was sent\n");
    // The frames have 70000 to 70004 bytes, filled with 'a' to 'e', so no two are alike in size or
    // content. Together with report.txt they make the six files expected in the manifest below.
    for (int i = 0; i < 5; ++i)
        writeFile(senderRoot + "/data/out/reel/frame" + std::to_string(i) + ".bin", std::string(70000 + i, char('a' + i)));
    QDir().mkpath(receiverFolder.filePath("data/in"));
    test_support::StandInOptions senderOptions = e2e::remoteOptions(senderRoot, operatorUser());
    // Logged on the sender alone; the log is printed if the integrity check doesn't reach its
    // result.
    senderOptions.commandLog = true;
    test_support::StandInServer sender(senderOptions);
    test_support::StandInServer receiver(e2e::remoteOptions(receiverFolder.path().toStdString(), operatorUser()));
    std::string error;
    ASSERT_TRUE(sender.start(&error)) << error;
    ASSERT_TRUE(receiver.start(&error)) << error;

    e2e::InProcessClient client;
    ASSERT_TRUE(client.ready()) << client.error();
    const Location::ID from = client.addRemote(QStringLiteral("Sender"), sender, operatorUser());
    const Location::ID to = client.addRemote(QStringLiteral("Receiver"), receiver, operatorUser());

    const std::string id = startTransfer(from, to, &error);
    ASSERT_FALSE(id.empty()) << error;

    // The monitor follows the sender until the transfer is complete, with its manifest.
    TransfersMonitor& monitor = *TransfersMonitor::sSingleton;
    monitor.monitorLocation(from);
    monitor.watchTransfer(from, id);
    ASSERT_TRUE(waitFor([&] { return monitor.transferStatus(id) == monitor::Status::Complete; }));
    // Taken once the status is Complete, and tested before use because the manifest request below
    // needs a transfer to work on.
    std::shared_ptr<monitor::Transfer> transfer = monitor.transfer(id);
    ASSERT_TRUE(transfer);
    monitor.fetchManifestFiles(transfer);
    ASSERT_TRUE(waitFor([&] {
        // The transfer is asked for anew in each round, so the size is read from what the monitor
        // holds now, and the dialog later gets the same object that passed this test. Six is
        // report.txt plus five frames; the folder "reel" isn't counted as a file.
        transfer = monitor.transfer(id);
        return transfer->manifest.files && transfer->manifest.files->size() == 6;
    }));

    // Copies, so the dialogs below don't depend on pointers into the model.
    const Location source = *LocationModel::sSingleton->findById(from);
    const Location destination = *LocationModel::sSingleton->findById(to);
    IntegrityCheckDialog check(transfer, source, destination, &client.window());
    check.show();
    // Page 1 is the one with the result. If it doesn't show up in time, the message label and the
    // sender's command log tell how far the check came.
    auto* result = check.findChild<QStackedWidget*>(QStringLiteral("resultStackedWidget"));
    ASSERT_TRUE(waitFor([&] { return result->currentIndex() == 1; }))
        << check.findChild<QLabel*>(QStringLiteral("message"))->text().toStdString() << sender.commandLog();
    // The angle brackets tie the match to the whole text between two tags, so a longer text that
    // merely contains "Pass" doesn't count.
    EXPECT_TRUE(check.findChild<QLabel*>(QStringLiteral("itgCheckResultValue"))->text().contains(">Pass<"));
    if (qEnvironmentVariableIsSet("VELMORANT_SHOTS"))
        check.grab().save(qEnvironmentVariable("VELMORANT_SHOTS") + "/integrity-check.png");

    ConnectionConsoleDialog console(source, &client.window());
    console.show();
    auto* input = console.findChild<QLineEdit*>(QStringLiteral("consoleInput"));
    input->setText(QStringLiteral("i"));
    // The key is delivered before keyClick returns, so the console has already handled Return when
    // the wait for it to be idle begins.
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !console.isBusy(); }));
    const QString output = console.findChild<QPlainTextEdit*>(QStringLiteral("consoleOutput"))->toPlainText();
    // The short form "i" shows up in the output as getServerInfo with empty parameters, which is
    // why the expected text names a command that wasn't typed.
    EXPECT_TRUE(output.contains("Command: getServerInfo\nParams: \nResult: pass")) << output.toStdString();
    if (qEnvironmentVariableIsSet("VELMORANT_SHOTS"))
        console.grab().save(qEnvironmentVariable("VELMORANT_SHOTS") + "/console.png");
}

} // namespace
