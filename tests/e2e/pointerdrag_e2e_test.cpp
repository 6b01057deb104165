// A real pointer drag from one panel onto a folder of the other starts a transfer. QTest cannot
// drive a QDrag (it runs its own loop on the window system's events), so xdotool moves the X
// pointer while the test's event loop keeps running. Needs an X display and xdotool; ctest runs
// it under xvfb-run.
#include "app/application.h"
#include "inprocessclient.h"
#include "ui/browser/panel/locationpanel.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/monitor/transfersmonitor.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "ui/common/statuswidget.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/sendreceive/sendreceivewidget.h"

#include "support/clientviews.h"
#include "support/filebytes.h"
#include "support/modalscript.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <boost/filesystem.hpp>

#include <csignal>
#include <fstream>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

extern char** environ;

namespace fs = boost::filesystem;
using client_views::connectPanel;
using client_views::topRow;
using test_support::contentOf;
using test_support::readFile;

namespace {

QPoint globalCentre(FileBrowserTreeView& view, const QModelIndex& row)
{
    return view.viewport()->mapToGlobal(view.visualRect(row).center());
}

// One xdotool run: press on the source row, move to the target in steps, hold there so the drag
// reaches the target row, release.
QStringList dragScript(const QPoint& from, const QPoint& to)
{
    auto point = [](const QPoint& p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
    QStringList args = QStringList{QStringLiteral("mousemove")} + point(from);
    args << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mousedown") << QStringLiteral("1")
         << QStringLiteral("sleep") << QStringLiteral("0.3");
    constexpr int kSteps = 24;
    for (int step = 1; step <= kSteps; ++step) {
        const QPoint at = from + (to - from) * step / kSteps;
        args << QStringLiteral("mousemove") << point(at) << QStringLiteral("sleep") << QStringLiteral("0.05");
    }
    args << QStringLiteral("sleep") << QStringLiteral("0.5") << QStringLiteral("mouseup") << QStringLiteral("1");
    return args;
}

// Starts xdotool with posix_spawn, not QProcess: Qt forks, and a fork of this threaded process is
// what a thread sanitizer cannot follow. Its pid, or -1.
pid_t startXdotool(const QStringList& args)
{
    std::vector<std::string> words = {"xdotool"};
    for (const QString& arg : args)
        words.push_back(arg.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Its exit code once it ended while the event loop ran, or -1 (it is then killed).
int xdotoolExit(pid_t pid)
{
    if (pid < 0)
        return -1;
    int status = 0;
    if (!waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The two points of the next drag, once the pointer would land on the rows themselves: a theme
// change lays the window out again (the rows move), and a window that is not on top, or a
// popup over the panels, would take the press or the drop itself. Empty points when it never
// settles.
std::pair<QPoint, QPoint> settledDragPoints(QWidget& window, FileBrowserTreeView& source, const QString& sourceRow,
                                            FileBrowserTreeView& target, const QString& targetRow)
{
    window.raise();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return {};
    std::pair<QPoint, QPoint> last;
    int stableChecks = 0;
    const bool settled = waitFor(
        [&] {
            const QModelIndex from = topRow(source, sourceRow);
            const QModelIndex to = topRow(target, targetRow);
            if (!from.isValid() || !to.isValid())
                return false;
            const std::pair<QPoint, QPoint> now{globalCentre(source, from), globalCentre(target, to)};
            const bool onRows = QApplication::widgetAt(now.first) == source.viewport()
                && QApplication::widgetAt(now.second) == target.viewport();
            stableChecks = onRows && now == last ? stableChecks + 1 : 0;
            last = now;
            return stableChecks >= 3;
        },
        20000);
    return settled ? last : std::pair<QPoint, QPoint>{};
}

void saveShot(const QPixmap& shot, const QString& name)
{
    const QString folder = qEnvironmentVariable("VELMORANT_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/" + name)) << name.toStdString();
}

// Why the test cannot drive a real pointer here, or empty when it can.
QString missingDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no X display (DISPLAY is not set)");
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != QLatin1String("xcb"))
        return QStringLiteral("the Qt platform is %1, not xcb").arg(platform);
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return QStringLiteral("xdotool is not installed");
    return {};
}

} // namespace

TEST(PointerDragEndToEnd, DragOntoAFolderOfTheOtherPanelStartsATransfer)
{
    const QString missing = missingDisplay();
    if (!missing.isEmpty())
        GTEST_SKIP() << "needs a real X display and xdotool: " << missing.toStdString();

    QTemporaryDir senderFolder;
    QTemporaryDir receiverFolder;
    const std::string senderRoot = senderFolder.path().toStdString();
    const std::string receiverRoot = receiverFolder.path().toStdString();
    const std::string outgoing = senderRoot + "/data/outgoing";
    fs::create_directories(outgoing + "/Footage");
    fs::create_directories(receiverRoot + "/data/incoming/dark");
    fs::create_directories(receiverRoot + "/data/incoming/light");
    const std::vector<std::pair<std::string, size_t>> files = {{"notes.txt", 1200},
                                                               {"budget.ods", 310000},
                                                               {"Footage/take1.mov", 2500000},
                                                               {"Footage/take2.mov", 0},
                                                               {"left-behind.txt", 500}};
    for (const auto& [name, size] : files)
        std::ofstream(outgoing + "/" + name, std::ios::binary) << contentOf(name, size);

    test_support::StandInOptions senderOptions = e2e::remoteOptions(senderRoot, test_support::adminUser());
    test_support::StandInOptions receiverOptions = e2e::remoteOptions(receiverRoot, test_support::adminUser());
    receiverOptions.address = "127.0.0.3";
    test_support::StandInServer sender(senderOptions);
    test_support::StandInServer receiver(receiverOptions);
    std::string error;
    ASSERT_TRUE(sender.start(&error)) << error;
    ASSERT_TRUE(receiver.start(&error)) << error;

    e2e::InProcessClient client;
    ASSERT_TRUE(client.ready()) << client.error();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&client.window()));
    SendReceiveWidget& page = client.page();
    LocationPanel& left = *page.leftPanel();
    LocationPanel& right = *page.rightPanel();
    const Location::ID senderId = client.addRemote(QStringLiteral("Studio server"), sender, test_support::adminUser());
    const Location::ID receiverId = client.addRemote(QStringLiteral("Archive server"), receiver, test_support::adminUser());
    ASSERT_TRUE(connectPanel(left, senderId, "/data/outgoing"));
    ASSERT_TRUE(connectPanel(right, receiverId, "/data/incoming"));

    FileBrowserTreeView& source = *left.browser();
    FileBrowserTreeView& target = *right.browser();
    ASSERT_TRUE(waitFor([&] {
        return topRow(source, "notes.txt").isValid() && topRow(source, "budget.ods").isValid()
            && topRow(source, "Footage").isValid() && topRow(target, "dark").isValid()
            && topRow(target, "light").isValid();
    }));
    QItemSelectionModel* selection = source.selectionModel();
    selection->clearSelection();
    for (const char* name : {"notes.txt", "budget.ods", "Footage"})
        selection->select(topRow(source, name), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Once in each theme, onto a folder of its own; a fresh profile (no "start immediately")
    // previews every drop, so the dialog shows.
    StatusWidget& status = *client.window().statusWidget();
    std::set<std::string> finished;
    QObject::connect(TransfersMonitor::sSingleton.get(), &TransfersMonitor::transferFinished, &page,
                     [&](const zx::velmorant::TransferId& id) { finished.insert(id); });
    for (AppTheme::Variant variant : {AppTheme::Dark, AppTheme::Light}) {
        const QString theme = variant == AppTheme::Light ? QStringLiteral("light") : QStringLiteral("dark");
        SCOPED_TRACE(theme.toStdString());
        client.app().applyTheme(variant);
        QStringList previewed;
        ModalScript script({[&](QWidget* dialog) {
            auto* start = dialog->findChild<QPushButton*>(QStringLiteral("startTransferButton"));
            if (!start) {
                ADD_FAILURE() << "no Start button on " << dialog->metaObject()->className();
                return;
            }
            waitFor([&] { return start->isEnabled(); });
            QTest::qWait(1500); // the folder's size comes from the sending server
            previewed << QString::fromLatin1(dialog->metaObject()->className());
            saveShot(dialog->grab(), QStringLiteral("pointerdrag-dialog-%1.png").arg(theme));
            start->click();
        }});
        QString startedText;
        QString startedLink;
        const QMetaObject::Connection started = QObject::connect(
            &page, &SendReceiveWidget::statusMessage, &page, [&](const StatusMessage& message) {
                if (!message.text.contains(QLatin1String("Transfer started")))
                    return;
                startedText = message.text;
                startedLink = message.linkTarget;
            });
        // The status line as shown the moment it takes the start: the receiving panel's refresh
        // replaces it soon after.
        QString shownLink;
        QPixmap shownPage;
        bool shown = false;
        QTimer statusWatch;
        QObject::connect(&statusWatch, &QTimer::timeout, &page, [&] {
            if (shown || startedText.isEmpty() || status.messageText() != startedText)
                return;
            shown = true;
            shownLink = status.linkLabelText();
            // Once the line has laid out its link.
            QTimer::singleShot(150, &page, [&] { shownPage = client.window().grab(); });
        });
        statusWatch.start(5);

        const auto [from, to] = settledDragPoints(client.window(), source, QStringLiteral("notes.txt"), target, theme);
        ASSERT_FALSE(from.isNull()) << "the panels never settled under the pointer";
        const pid_t xdotool = startXdotool(dragScript(from, to));
        ASSERT_GT(xdotool, 0) << "xdotool did not start";
        const bool startSeen = waitFor([&] { return !startedText.isEmpty(); });
        QObject::disconnect(started);
        ASSERT_TRUE(startSeen) << "no transfer started";
        ASSERT_TRUE(waitFor([&] { return shown; }, 10000)) << status.messageText().toStdString();
        EXPECT_TRUE(startedLink.startsWith(QLatin1String("monitorTransfer:"))) << startedLink.toStdString();
        EXPECT_TRUE(shownLink.contains(startedLink)) << shownLink.toStdString();
        ASSERT_TRUE(waitFor([&] { return !shownPage.isNull(); }, 5000));
        saveShot(shownPage, QStringLiteral("pointerdrag-started-%1.png").arg(theme));
        EXPECT_EQ(previewed, QStringList{QStringLiteral("TransferStartDialog")});
        EXPECT_EQ(xdotoolExit(xdotool), 0);

        // The next drag starts on settled panels: the receiving panel lists its folder again
        // when the monitor reports the transfer ended, and a drop during that refresh has no row
        // to land on. The files can be whole well before that report on a loaded machine.
        const std::string last = receiverRoot + "/data/incoming/" + theme.toStdString() + "/Footage/take1.mov";
        EXPECT_TRUE(waitFor([&] { return readFile(last) == contentOf("Footage/take1.mov", 2500000); }));
        const std::string transferId = startedLink.mid(QStringLiteral("monitorTransfer:").size()).toStdString();
        EXPECT_TRUE(waitFor([&] { return finished.count(transferId) == 1; }, 60000)) << transferId;
        EXPECT_TRUE(waitFor([&] {
            return !source.fileBrowserModel()->isBusy() && !target.fileBrowserModel()->isBusy()
                && topRow(target, "dark").isValid() && topRow(target, "light").isValid();
        }));
    }

    for (const char* folder : {"dark", "light"}) {
        const std::string received = receiverRoot + "/data/incoming/" + folder + "/";
        for (const auto& [name, size] : files) {
            if (name == "left-behind.txt")
                continue;
            const std::string expected = contentOf(name, size);
            EXPECT_TRUE(waitFor([&] { return readFile(received + name) == expected; })) << folder << "/" << name;
        }
        EXPECT_FALSE(fs::exists(received + "left-behind.txt")) << folder;
    }
}
