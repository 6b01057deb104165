#include "core/diagnostics/fileshashlistmodel.h"
#include "core/diagnostics/integrityreport.h"
#include "core/values/privatestring.h"
#include "support/scriptedquestions.h"
#include "support/standinserver.h"
#include "ui/diagnostics/integritycheckdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <fstream>

namespace {

using test_support::StandInServer;
using zx::velmorant::FileListing;

// An upper limit in milliseconds. The waits end as soon as their condition holds, so a large value
// costs time just on failure.
constexpr int kWaitMs = 60000;

// The dialog logs in as this user and not as the administrator, so the check has to work with the
// rights in 0x1b.
const test_support::StandInUser& checkUser()
{
    static const test_support::StandInUser sUser{"checker", "checker-Pa55word", false, false, false, 0x1b};
    return sUser;
}

// The entry is filled by position. Everything but hash and size is fixed, so two listings differ
// in those two alone.
FileListing listingOf(const std::string& hash, uint64_t size)
{
    FileListing listing;
    listing.files.push_back({"f", hash, 0, 0, size, 1700000000, 0});
    return listing;
}

TEST(IntegrityReport, TimeZoneText)
{
    EXPECT_EQ(IntegrityReport::timeZoneText(0), "+00:00");
    EXPECT_EQ(IntegrityReport::timeZoneText(3600), "+01:00");
    // The offset is -12600 seconds. The sign belongs to the whole value and is written once, with
    // the minutes counted as positive.
    EXPECT_EQ(IntegrityReport::timeZoneText(-(3 * 3600 + 30 * 60)), "-03:30");
    EXPECT_EQ(IntegrityReport::timeZoneText(5 * 3600 + 45 * 60), "+05:45");
}

TEST(IntegrityReport, ProposedNameKeepsTheIdInsideTheFolder)
{
    EXPECT_EQ(IntegrityReport::proposedFileName("/home/u", "a1-B2_c3"), "/home/u/integrity_report_a1-B2_c3.tsv");
    // Each character outside the permitted set becomes one underscore: the six in "../../" give
    // six, after the one that ends the prefix. Without slashes the name cannot lead out of the
    // folder.
    EXPECT_EQ(IntegrityReport::proposedFileName("/home/u", "../../etc/x"), "/home/u/integrity_report_______etc_x.tsv");
}

TEST(IntegrityReport, ReportTextBytes)
{
    auto manifest = std::make_shared<std::vector<monitor::ManifestItem>>(2);
    (*manifest)[0].srcPath = "/s/a";
    (*manifest)[0].destPath = "/d/a";
    (*manifest)[1].srcPath = "/s/b";
    (*manifest)[1].destPath = "/d/b";
    auto source = std::make_shared<std::vector<FileListing>>(
        std::vector<FileListing>{listingOf("h1", 1234567), listingOf("h2", 5)});
    // One listing for two manifest rows, so the second row has no destination and must be reported
    // as missing.
    auto destination = std::make_shared<std::vector<FileListing>>(std::vector<FileListing>{listingOf("h1", 1234567)});
    FilesHashListModel model;
    model.setLists(manifest, source, destination);

    // The last field is the verdict; false is printed as Fail.
    IntegrityReport::Summary summary{"10.0.0.1", "10.0.0.2", "Name", "t1", "s", "c", "k", false};
    const QString text = IntegrityReport::reportText(summary, &model, -(3 * 3600 + 30 * 60));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 14); // 13 lines and the empty rest after the last CR LF
    EXPECT_EQ(lines[0], "# Source Location: 10.0.0.1");
    EXPECT_EQ(lines[7], "# Integrity Check Time Zone: -03:30");
    EXPECT_EQ(lines[8], "# Integrity Check Result: Fail");
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(lines[10], "Source File\tLast Modified\tSize (bytes)\tChecksum\tResult\tDestination File\t"
                         "Last Modified\tSize (bytes)\tChecksum");
    const QStringList first = lines[11].split('\t');
    ASSERT_EQ(first.size(), 9);
    EXPECT_EQ(first[2], "1234567");
    EXPECT_EQ(first[4], "match");
    const QStringList missing = lines[12].split('\t');
    // Empty fields still get their tabs, so a row with a missing side keeps nine columns.
    ASSERT_EQ(missing.size(), 9);
    EXPECT_EQ(missing[4], "file missing");
    EXPECT_EQ(missing[5], "/d/b");
    EXPECT_TRUE(missing[6].isEmpty() && missing[7].isEmpty() && missing[8].isEmpty());
    EXPECT_TRUE(lines[13].isEmpty());
    // The text must not begin with a UTF-8 byte order mark.
    EXPECT_FALSE(text.toUtf8().startsWith("\xEF\xBB\xBF"));
}

// GoogleTest builds a new fixture for each test, so every test has its own two servers, folders,
// transfer and dialog.
class IntegrityCheckFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mSourceRoot.isValid() && mDestinationRoot.isValid());
        startServer(mSource, mSourceRoot);
        startServer(mDestination, mDestinationRoot);
    }

    // Returns void because ASSERT_TRUE leaves the function it stands in. Calling it again for the
    // same pointer replaces the earlier server, which gives the test a way to restart one with
    // other arguments.
    void startServer(std::unique_ptr<StandInServer>& server, const QTemporaryDir& root,
                     std::vector<std::string> extra = {})
    {
        test_support::StandInOptions options;
        options.users = {test_support::adminUser(), checkUser()};
        options.extraArguments = {"--root", "data=" + root.path().toStdString()};
        options.extraArguments.insert(options.extraArguments.end(), extra.begin(), extra.end());
        // Needed by the tests that search commandLog() for what the dialog sent.
        options.commandLog = true;
        server = std::make_unique<StandInServer>(options);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
    }

    static Location locationOf(const StandInServer& server)
    {
        Location location;
        location.mName = QStringLiteral("stand-in");
        location.mAddress = QString::fromStdString(server.address());
        // The port is read from the server, so this has to be called after the server has started.
        location.mApiControlPort = server.port();
        location.mLogin = LoginCredentials(false, checkUser().name, "", PrivateString::encryptString(checkUser().password));
        location.mVerifyHostIdentity = false;
        return location;
    }

    static void write(const QTemporaryDir& root, const QString& name, const std::string& content)
    {
        // Binary mode keeps the bytes exactly as given. The temporary stream closes at the end of
        // the statement, so the content is written out before a check can start.
        std::ofstream(root.filePath(name).toStdString(), std::ios::binary) << content;
    }

    // Adds a manifest entry without creating a file, which is how a test gets a missing one.
    // "/data/" is the root name passed to the servers in startServer.
    void addFile(const QString& name)
    {
        monitor::ManifestItem item;
        item.srcPath = "/data/" + name;
        item.destPath = "/data/" + name;
        mTransfer->manifest.files->push_back(item);
    }

    IntegrityCheckDialog* open()
    {
        mDialog = std::make_unique<IntegrityCheckDialog>(mTransfer, locationOf(*mSource), locationOf(*mDestination),
                                                         &mMainWindow);
        return mDialog.get();
    }

    // Looks a widget up by its object name and gives null if none of that type and name exists.
    // The tests use the result directly, so names must follow the dialog's form.
    template <typename T>
    T* child(const char* name) const
    {
        return mDialog->findChild<T*>(QString::fromLatin1(name));
    }

    // Page 1 is the result page; while the check runs or has been given up, another page is
    // current.
    bool resultShown() const { return child<QStackedWidget>("resultStackedWidget")->currentIndex() == 1; }

    QTemporaryDir mSourceRoot;
    QTemporaryDir mDestinationRoot;
    std::unique_ptr<StandInServer> mSource;
    std::unique_ptr<StandInServer> mDestination;
    // The file list is created here because addFile pushes into it without a check for null.
    std::shared_ptr<monitor::Transfer> mTransfer = [] {
        auto transfer = std::make_shared<monitor::Transfer>();
        transfer->transferId = "T-1";
        transfer->manifest.files = std::make_shared<std::vector<monitor::ManifestItem>>();
        return transfer;
    }();
    QMainWindow mMainWindow;
    // Declared after the main window, which is its parent, and so destroyed before it. The other
    // way round the parent would delete the dialog and this pointer would delete it again. The
    // servers also outlive the dialog this way.
    std::unique_ptr<IntegrityCheckDialog> mDialog;
};

TEST_F(IntegrityCheckFixture, IdenticalCopiesPass)
{
    write(mSourceRoot, "a.txt", "alpha");
    write(mDestinationRoot, "a.txt", "alpha");
    addFile("a.txt");
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return resultShown(); }, kWaitMs))
        << child<QLabel>("message")->text().toStdString();
    // The label holds marked-up text; the angle brackets make sure that the word fills its
    // element.
    EXPECT_TRUE(child<QLabel>("itgCheckResultValue")->text().contains(">Pass<"));
    // isVisibleTo asks whether the button would show if the dialog did, so the dialog itself need
    // not be on screen.
    EXPECT_TRUE(child<QPushButton>("exportButton")->isVisibleTo(mDialog.get()));
    // The verdict goes to the source server as a request of its own, which may reach the log after
    // the result page has appeared.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The stand-in's log masks the key; the verdict and the transfer id show.
            const std::string log = mSource->commandLog();
            return log.find("\"send.updateObjectUserData\",\"parameters\": {\"id\": \"T-1\",\"key\": \"***\","
                            "\"value\": \"Pass\"}") != std::string::npos;
        },
        kWaitMs));
}

TEST_F(IntegrityCheckFixture, ResultColumnsKeepTheirLayout)
{
    write(mSourceRoot, "a.txt", "alpha");
    write(mDestinationRoot, "a.txt", "alpha");
    addFile("a.txt");
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return resultShown(); }, kWaitMs));
    QHeaderView* header = child<QTreeView>("resultView")->header();
    // If this were on, it would override the resize mode set for the last column.
    EXPECT_FALSE(header->stretchLastSection());
    EXPECT_EQ(header->minimumSectionSize(), 100);
    // One mode for each column in order: file, time, size and checksum of the source, the result,
    // then the same four for the destination.
    const QHeaderView::ResizeMode modes[] = {QHeaderView::Interactive,     QHeaderView::ResizeToContents,
                                             QHeaderView::ResizeToContents, QHeaderView::Stretch,
                                             QHeaderView::Fixed,           QHeaderView::Interactive,
                                             QHeaderView::ResizeToContents, QHeaderView::ResizeToContents,
                                             QHeaderView::Stretch};
    // Has to hold before the loop, which uses the column number to index both the header and the
    // table of nine modes.
    ASSERT_EQ(header->count(), 9);
    for (int column = 0; column < 9; ++column)
        EXPECT_EQ(header->sectionResizeMode(column), modes[column]) << column;
    EXPECT_EQ(header->sectionSize(0), 150);
    EXPECT_EQ(header->sectionSize(5), 150);
}

TEST_F(IntegrityCheckFixture, ChangedOrMissingDestinationFails)
{
    write(mSourceRoot, "a.txt", "alpha");
    // The same length as "alpha", so the size agrees and the checksum alone reveals the change.
    // b.txt is written to the source only.
    write(mDestinationRoot, "a.txt", "alphA");
    write(mSourceRoot, "b.txt", "beta");
    addFile("a.txt");
    addFile("b.txt");
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return resultShown(); }, kWaitMs))
        << child<QLabel>("message")->text().toStdString();
    EXPECT_TRUE(child<QLabel>("itgCheckResultValue")->text().contains(">Fail<"));

    // Rows sort by result word, descending: mismatch first, then file missing.
    QTreeView* view = mDialog->resultView();
    // Reads the model that the view shows, so the row numbers follow the order on screen.
    const QAbstractItemModel* rows = view->model();
    EXPECT_EQ(rows->index(0, FilesHashListModel::Result).data(FilesHashListModel::SortRole).toString(), "mismatch");
    EXPECT_EQ(rows->index(1, FilesHashListModel::Result).data(FilesHashListModel::SortRole).toString(), "file missing");

    QTemporaryDir out;
    const QString path = out.filePath("report.tsv");
    ASSERT_TRUE(mDialog->writeReport(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("# Integrity Check Result: Fail\r\n"));
    // After the destination path come three empty fields for time, size and checksum, then the
    // line end.
    EXPECT_TRUE(bytes.contains("\tfile missing\t/data/b.txt\t\t\t\r\n"));
    // The folder does not exist, so the file cannot be opened and writeReport must return false.
    EXPECT_FALSE(mDialog->writeReport(out.filePath("missing-folder/report.tsv")));

    // A marker text: copying with nothing selected must leave the clipboard as it was.
    QGuiApplication::clipboard()->setText("unchanged");
    mDialog->copySelectedRows();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "unchanged");
    // The Rows flag widens the one index to its whole row. Row 1 is b.txt, because the missing
    // file sorts after the mismatch.
    view->selectionModel()->select(rows->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    mDialog->copySelectedRows();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("/data/b.txt\t"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith("\r\n"));
}

TEST_F(IntegrityCheckFixture, OldServerStaysOnTheWaitingPage)
{
    // Replaces the destination that SetUp started. This must come before open(), which takes the
    // address and port from the current server.
    startServer(mDestination, mDestinationRoot, {"--api-version", "34"});
    write(mSourceRoot, "a.txt", "alpha");
    addFile("a.txt");
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !child<QLabel>("message")->text().isEmpty(); }, kWaitMs));
    EXPECT_EQ(child<QLabel>("message")->text(), "Server does not support checking file integrity.");
    // Leaves time after the message for a result page that would wrongly follow it.
    QTest::qWait(500);
    EXPECT_FALSE(resultShown());
}

// Answers the save-file chooser that exportReport opens: keeps the proposed name in folder, or
// cancels when folder is empty; records what was proposed.
void answerSaveChooser(ScriptedQuestions& questions, const QString& folder, QString& proposedSeen)
{
    // The lambda keeps a copy of folder but a reference to proposedSeen, so the caller's string
    // must still exist whenever the chooser is asked.
    questions.setSaveFile([folder, &proposedSeen](const QString& proposed) {
        proposedSeen = proposed;
        return folder.isEmpty() ? QString() : QDir(folder).filePath(QFileInfo(proposed).fileName());
    });
}

TEST_F(IntegrityCheckFixture, ExportAsksForAFileAndRemembersItsFolder)
{
    write(mSourceRoot, "a.txt", "alpha");
    write(mDestinationRoot, "a.txt", "alpha");
    addFile("a.txt");
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return resultShown(); }, kWaitMs));
    // A folder stored earlier would otherwise influence the proposal and the check after
    // canceling.
    QSettings().remove("application/exportLocationsPath");
    QSignalSpy messages(mDialog.get(), &IntegrityCheckDialog::statusMessage);
    ScriptedQuestions questions;
    QString proposed;

    answerSaveChooser(questions, QString(), proposed);
    mDialog->exportReport();
    EXPECT_EQ(QFileInfo(proposed).fileName(), "integrity_report_T-1.tsv");
    ASSERT_EQ(messages.size(), 1);
    // takeFirst also empties the list, so the next export can expect exactly one message again.
    EXPECT_EQ(messages.takeFirst()[0].value<StatusMessage>().text,
              "Transfer integrity check report exporting canceled");
    // Canceling must not store a folder.
    EXPECT_FALSE(QSettings().contains("application/exportLocationsPath"));

    QTemporaryDir out;
    const QString path = out.filePath("integrity_report_T-1.tsv");
    answerSaveChooser(questions, out.path(), proposed);
    mDialog->exportReport();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.takeFirst()[0].value<StatusMessage>().text.toStdString(),
              QStringLiteral("Transfer integrity check report exported to \"%1\".").arg(path).toStdString());
    EXPECT_EQ(QSettings().value("application/exportLocationsPath").toString(), out.path());

    // The next export starts in the remembered folder.
    answerSaveChooser(questions, QString(), proposed);
    mDialog->exportReport();
    // The proposal is recorded before the chooser cancels, so the remembered folder and the file
    // name can be compared together.
    EXPECT_EQ(proposed, path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("# Integrity Check Result: Pass\r\n"));
}

TEST_F(IntegrityCheckFixture, TransferWithoutFilesStoresNoVerdict)
{
    open();
    // Read without waiting: with no files to compare, the message is already set when open()
    // returns.
    EXPECT_EQ(child<QLabel>("message")->text(), "This transfer has no files to check.");
    EXPECT_FALSE(resultShown());
    // Gives a wrongly sent verdict time to reach the log before its absence is checked.
    QTest::qWait(1000);
    EXPECT_EQ(mSource->commandLog().find("updateObjectUserData"), std::string::npos);
}

} // namespace
