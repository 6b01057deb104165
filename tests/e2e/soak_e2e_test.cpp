// A day's work in minutes, repeated, with the real client in this process and two remote
// stand-ins: a 20,000-file folder opened and left, 20,000 files sent and followed on the
// transfers page with their details and log, their integrity checked and the report closed.
// After every round the main window is closed (to the tray, or minimised where there is none)
// and the client is left idle: its resident memory must come back within 20% of what it held
// idle before the first round, and its idle CPU must not grow. Long (several minutes), so it is not part of the default suite: build the target
// e2e_soak and run it under a display (xvfb-run) from the build folder with VELMORANT_BIN_DIR=bin.
// Rounds: VELMORANT_SOAK_ROUNDS (default 3).
#include "app/allocatorsettings.h"
#include "app/application.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "inprocessclient.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/sendlist/filetreepaddinglabel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/transfers/transferdetailswidget.h"
#include "ui/transfers/actions/transferpageactions.h"
#include "ui/transfers/transferswidget.h"
#include "ui/transfers/transferstreeview.h"

#include "support/clientviews.h"
#include "support/modalscript.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include <malloc.h>
#include <unistd.h>

namespace {

using client_views::connectPanel;
using client_views::listedRow;
using client_views::startedTransferId;

constexpr int kFolderFiles = 20000;
constexpr int kSentFiles = 20000;

const test_support::StandInUser& soakUser()
{
    static const test_support::StandInUser sUser{"soak", "soak-Pa55word", false, false, true,
                                                 (~uint64_t(0) >> 4) | (uint64_t(1) << 62)};
    return sUser;
}

// Resident memory of this process in bytes.
uint64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0;
    uint64_t resident = 0;
    statm >> size >> resident;
    return resident * uint64_t(::sysconf(_SC_PAGESIZE));
}

// Bytes the program holds on the heap (what the allocator has handed out and not got back).
uint64_t heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return uint64_t(info.uordblks) + uint64_t(info.hblkhd);
}

// Resident bytes of the heap's own mapping: what is in use there, and what the allocator keeps
// free but has not given back.
uint64_t heapResidentBytes()
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inHeap = false;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos)
            inHeap = line.ends_with("[heap]");
        else if (inHeap && line.starts_with("Rss:"))
            return std::stoull(line.substr(4)) * 1024;
    }
    return 0;
}

void printFigures(const char* when, uint64_t resident, double cpu)
{
    std::printf("%s: RSS %.1f MB (heap in use %.1f MB, heap resident %.1f MB), CPU %.2f%%\n", when,
                double(resident) / 1e6, double(heapBytes()) / 1e6, double(heapResidentBytes()) / 1e6, cpu * 100);
    std::fflush(stdout);
}

// CPU time of this process (user and system) in seconds.
double cpuSeconds()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15)
            ticks += std::stod(field);
        if (index == 15)
            break;
    }
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

void makeFiles(const std::string& folder, int count, int size)
{
    QDir().mkpath(QString::fromStdString(folder));
    const std::string content(size_t(size), 'x');
    for (int i = 0; i < count; ++i)
        std::ofstream(folder + "/file" + std::to_string(i) + ".dat") << content;
}

class Soak : public ::testing::Test {
protected:
    void SetUp() override
    {
        applyAllocatorSettings();
        const std::string studio = mStudioFolder.path().toStdString();
        makeFiles(studio + "/data/big", kFolderFiles, 16);
        makeFiles(studio + "/data/many", kSentFiles, 64);
        makeFiles(studio + "/data/small", 3, 64);
        QDir().mkpath(mArchiveFolder.path() + QStringLiteral("/data/in"));
        mStudio = std::make_unique<test_support::StandInServer>(e2e::remoteOptions(studio, soakUser()));
        test_support::StandInOptions archive = e2e::remoteOptions(mArchiveFolder.path().toStdString(), soakUser());
        archive.address = "127.0.0.3";
        mArchive = std::make_unique<test_support::StandInServer>(archive);
        std::string error;
        ASSERT_TRUE(mStudio->start(&error)) << error;
        ASSERT_TRUE(mArchive->start(&error)) << error;
        mClient = std::make_unique<e2e::InProcessClient>();
        ASSERT_TRUE(mClient->ready()) << mClient->error();
        mStudioId = mClient->addRemote(QStringLiteral("Studio"), *mStudio, soakUser());
        mArchiveId = mClient->addRemote(QStringLiteral("Archive"), *mArchive, soakUser());
    }

    void TearDown() override { mClient.reset(); }

    NavBarWidget& navBar() { return *mClient->window().navBar(); }
    SendReceiveWidget& page() { return mClient->page(); }
    TransfersWidget& transfers() { return *navBar().transfersWidget(); }

    // Settles for longer than the client's memory trim period, then measures over a quiet while:
    // resident bytes and CPU seconds per second.
    std::pair<uint64_t, double> idleFigures()
    {
        QTest::qWait(35000);
        const double before = cpuSeconds();
        QTest::qWait(10000);
        return {residentBytes(), (cpuSeconds() - before) / 10.0};
    }

    // The pages the rounds use, once and without data: what a first visit costs (page widgets,
    // styles, fonts, icons) and keeps, measured apart from what the rounds' data leaves behind.
    void visitThePages()
    {
        navBar().showTransfersPanel();
        transfers().setDetailsVisible(true);
        if (auto* details = transfers().findChild<TransferDetailsWidget*>()) {
            if (auto* tabs = details->findChild<QTabWidget*>()) {
                for (int tab = 0; tab < tabs->count(); ++tab) {
                    tabs->setCurrentIndex(tab);
                    QTest::qWait(500);
                }
            }
        }
        transfers().setDetailsVisible(false);
        navBar().showSendReceivePanel();
    }

    void browseTheBigFolder()
    {
        navBar().showSendReceivePanel();
        LocationPanel& left = *page().leftPanel();
        ASSERT_TRUE(connectPanel(left, mStudioId, "/data/big"));
        FileBrowserModel& model = *left.browser()->fileBrowserModel();
        ASSERT_TRUE(waitFor([&] { return !model.isBusy() && model.rowCount() == kFolderFiles; }, 120000))
            << model.rowCount();
        // The model refuses to move while it still waits for the listing's last step.
        ASSERT_TRUE(waitFor([&] { return model.navigateTo(zx::velmorant::RemotePath("/data/small")); }, 60000));
        ASSERT_TRUE(waitFor([&] { return !model.isBusy() && model.currentFolder().genericString() == "/data/small"; }, 60000))
            << model.currentFolder().genericString() << " " << model.rowCount();
    }

    void sendTheManyFiles(int round)
    {
        navBar().showSendReceivePanel();
        ASSERT_TRUE(connectPanel(*page().rightPanel(), mArchiveId, "/data/in"));
        FilesData folder;
        folder.path = "/data/many";
        folder.logicalPath = "/data/in/many" + std::to_string(round);
        folder.type = FilesData::DirectoryType;
        folder.sizeStatus = FilesData::Unavailable;
        ModalScript preview({[&](QWidget* dialog) {
            auto* start = dialog->findChild<QPushButton*>(QStringLiteral("startTransferButton"));
            if (start && waitFor([&] { return start->isEnabled(); }))
                start->click();
            else
                qobject_cast<QDialog*>(dialog)->reject();
        }});
        QSignalSpy messages(&page(), &SendReceiveWidget::statusMessage);
        emit page().rightPanel()->dropZone()->pathsDropped({folder}, Qt::NoModifier);
        ASSERT_TRUE(waitFor([&] { return !startedTransferId(messages).empty(); }, 60000));
        mTransferId = startedTransferId(messages);
        TransfersMonitor& monitor = *TransfersMonitor::sSingleton;
        ASSERT_TRUE(waitFor([&] {
            const auto transfer = monitor.transfer(mTransferId);
            return transfer && transfer->status == monitor::Complete;
        }, 600000));
    }

    void followAndCheckIntegrity()
    {
        navBar().showTransfersPanel();
        // The outgoing list, whose rows open the sender's details.
        auto* direction = transfers().findChild<QComboBox*>(QStringLiteral("direction"));
        ASSERT_NE(direction, nullptr);
        direction->setCurrentIndex(direction->findText(QStringLiteral("Outgoing")));
        ASSERT_TRUE(waitFor([&] { return listedRow(transfers(), mTransferId).first != nullptr; }, 60000));
        const auto [view, row] = listedRow(transfers(), mTransferId);
        view->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
        transfers().setDetailsVisible(true);
        auto* details = transfers().findChild<TransferDetailsWidget*>();
        ASSERT_NE(details, nullptr);
        EXPECT_TRUE(waitFor([&] { return details->transferId() == mTransferId; }, 30000)) << details->transferId();
        // Every tab once, the log and the file list among them.
        if (auto* tabs = details->findChild<QTabWidget*>()) {
            for (int tab = 0; tab < tabs->count(); ++tab) {
                tabs->setCurrentIndex(tab);
                QTest::qWait(1500);
            }
        }
        TransfersMonitor& monitor = *TransfersMonitor::sSingleton;
        ASSERT_TRUE(waitFor([&] { return monitor.transfer(mTransferId)->manifest.filesObtained; }, 120000));
        bool reported = false;
        ModalScript check({[&](QWidget* dialog) {
            auto* result = dialog->findChild<QStackedWidget*>(QStringLiteral("resultStackedWidget"));
            reported = result && waitFor([&] { return result->currentIndex() == 1; }, 300000);
            qobject_cast<QDialog*>(dialog)->reject();
        }});
        transfers().actions()->checkIntegrityOfSelected();
        EXPECT_EQ(check.done(), 1);
        EXPECT_TRUE(reported);
        transfers().setDetailsVisible(false);
        navBar().showSendReceivePanel();
    }

    QTemporaryDir mStudioFolder;
    QTemporaryDir mArchiveFolder;
    std::unique_ptr<test_support::StandInServer> mStudio;
    std::unique_ptr<test_support::StandInServer> mArchive;
    std::unique_ptr<e2e::InProcessClient> mClient;
    Location::ID mStudioId;
    Location::ID mArchiveId;
    std::string mTransferId;
};

TEST_F(Soak, ADaysWorkLeavesNoGrowthOnceTheWindowsClose)
{
    const int rounds = qEnvironmentVariableIntValue("VELMORANT_SOAK_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("VELMORANT_SOAK_ROUNDS")
        : 3;
    const auto [idleBytes, idleCpu] = idleFigures();
    printFigures("idle start", idleBytes, idleCpu);
    visitThePages();
    const auto [visitedBytes, visitedCpu] = idleFigures();
    printFigures("idle after a first visit of the pages", visitedBytes, visitedCpu);
    uint64_t lastBytes = idleBytes;
    double lastCpu = idleCpu;
    for (int round = 1; round <= rounds; ++round) {
        mClient->window().bringToFront();
        ASSERT_NO_FATAL_FAILURE(browseTheBigFolder());
        ASSERT_NO_FATAL_FAILURE(sendTheManyFiles(round));
        ASSERT_NO_FATAL_FAILURE(followAndCheckIntegrity());
        mClient->window().close();
        std::tie(lastBytes, lastCpu) = idleFigures();
        printFigures(("after round " + std::to_string(round)).c_str(), lastBytes, lastCpu);
        // A while to look at the idle client from outside (perf, heaptrack) after the rounds.
        if (round == rounds && qEnvironmentVariableIntValue("VELMORANT_SOAK_HOLD_S") > 0) {
            std::printf("holding, pid %d\n", int(::getpid()));
            std::fflush(stdout);
            QTest::qWait(1000 * qEnvironmentVariableIntValue("VELMORANT_SOAK_HOLD_S"));
        }
    }
    EXPECT_LE(double(lastBytes), double(idleBytes) * 1.2)
        << "RSS " << lastBytes / 1000000 << " MB after the day, " << idleBytes / 1000000 << " MB idle at the start";
    // Idle CPU stays near what it was: a few tenths of a percent of slack for the machine's noise.
    EXPECT_LE(lastCpu, idleCpu + 0.005) << "idle CPU " << lastCpu * 100 << "% after the day, " << idleCpu * 100
                                        << "% at the start";
}

} // namespace
