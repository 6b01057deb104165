#include "core/diagnostics/connectionconsole.h"
#include "core/values/privatestring.h"
#include "support/standinserver.h"
#include "ui/diagnostics/connectionconsoledialog.h"
#include "ui/diagnostics/consoleplaintextedit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

using test_support::StandInServer;

// An upper limit, not a delay: the waits end as soon as their condition holds.
constexpr int kWaitMs = 60000;

class ConsoleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        mServer = std::make_unique<StandInServer>();
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on a
        // server being there.
        ASSERT_TRUE(mServer->start(&error)) << error;
    }

    LoginCredentials credentials() const
    {
        const test_support::StandInUser& user = test_support::plainUser();
        // The first argument says that this is a user name and password, not a token. The password
        // goes in as its encrypted form, never as plain text.
        return LoginCredentials(false, user.name, "", PrivateString::encryptString(user.password));
    }

    Location location() const
    {
        Location result;
        result.mName = QStringLiteral("Stand-in <b>one</b>");
        result.mAddress = QString::fromStdString(mServer->address());
        result.mApiControlPort = mServer->port();
        result.mLogin = credentials();
        result.mVerifyHostIdentity = false;
        return result;
    }

    // EXPECT is used because ASSERT cannot stand in a function that returns a value, so the
    // console is handed back even if its start failed.
    std::shared_ptr<ConnectionConsole> startedConsole()
    {
        auto console = makeConnectionConsole(mServer->address(), mServer->port(), credentials(), "");
        EXPECT_TRUE(console->startOnce());
        return console;
    }

    std::unique_ptr<StandInServer> mServer;
};

// Success starts as false, so the empty Result returned after a timeout reads as a failure in the
// tests.
struct Result {
    QString name, params, message, response;
    bool success = false;
};

// The console's thread emits; the answer is queued to this thread and read here, where the wait
// runs (a spy would record it on the console's thread).
Result sendAndWait(ConnectionConsole& console, const std::string& line)
{
    // Lives on this thread and is the context of the connection, which is what makes the answer
    // queue to here. Its end also cuts the connection, so a late answer cannot reach results after
    // the function has returned.
    QObject receiver;
    std::vector<Result> results;
    QObject::connect(&console, &ConnectionConsole::resultAvailable, &receiver,
                     [&results](const QString& name, const QString& params, bool success, const QString& message,
                                const QString& response) { results.push_back({name, params, message, response, success}); });
    // Sent after the connect, since a quick answer would otherwise be lost. The first result is
    // the one returned, so callers send one line at a time.
    console.addRequest(line);
    if (!QTest::qWaitFor([&results] { return !results.empty(); }, kWaitMs))
        return {};
    return results.front();
}

TEST_F(ConsoleFixture, SendsRawCommandsOnOneConnection)
{
    auto console = startedConsole();

    const Result info = sendAndWait(*console, "i");
    EXPECT_EQ(info.name, "getServerInfo");
    EXPECT_TRUE(info.params.isEmpty());
    EXPECT_TRUE(info.success) << info.message.toStdString();
    EXPECT_TRUE(info.response.contains("\"apiVersion\"")) << info.response.toStdString();

    // The line is split at the first blank: the command name before it, the parameters after it,
    // unchanged.
    const Result rejected = sendAndWait(*console, "noSuchCommand \"a\":1");
    EXPECT_EQ(rejected.name, "noSuchCommand");
    EXPECT_EQ(rejected.params, "\"a\":1");
    EXPECT_FALSE(rejected.success);
    EXPECT_FALSE(rejected.message.isEmpty());
    EXPECT_TRUE(rejected.response.isEmpty());

    // The connection stays open after a rejection.
    EXPECT_TRUE(sendAndWait(*console, "getServerInfo").success);
}

TEST_F(ConsoleFixture, MasksSecretsInWhatItReports)
{
    auto console = startedConsole();
    // The server gets the line, but the parameters handed on for display must carry stars in place
    // of the password.
    const Result result = sendAndWait(*console, "login \"userName\":\"x\",\"password\":\"hunter2\"");
    EXPECT_EQ(result.name, "login");
    EXPECT_FALSE(result.params.contains("hunter2"));
    EXPECT_TRUE(result.params.contains("\"password\":\"********\""));
}

TEST_F(ConsoleFixture, TransportFailureIsReportedAsFail)
{
    auto console = startedConsole();
    ASSERT_TRUE(sendAndWait(*console, "i").success);
    mServer->dropConnections();
    // Gives the drop time to reach the client, so that the next command meets a connection that is
    // already closed.
    QTest::qWait(500);
    const Result result = sendAndWait(*console, "i");
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_TRUE(result.response.isEmpty());
}

TEST_F(ConsoleFixture, StopEndsAWaitingCycle)
{
    auto console = startedConsole();
    // The answer shows that the console is connected and has nothing left to do, so the stop meets
    // it while it waits for requests.
    ASSERT_TRUE(sendAndWait(*console, "i").success);
    QSignalSpy completed(console.get(), &AsyncAPIRequest::completed);
    console->stop();
    // Emitted on this thread, once the console's thread has ended.
    ASSERT_TRUE(QTest::qWaitFor([&completed] { return !completed.isEmpty(); }, kWaitMs));
    // The signal's argument is the outcome. A requested stop must be told apart from a failure.
    EXPECT_EQ(completed.takeFirst()[0].toInt(), AsyncAPIRequest::Cancelled);
}

class ConsoleDialogFixture : public ConsoleFixture {
protected:
    ConnectionConsoleDialog* open(const Location& where)
    {
        auto* dialog = new ConnectionConsoleDialog(where, &mMainWindow, Qt::Window);
        dialog->show();
        mDialog = dialog;
        return dialog;
    }
    // The widgets are found by object name, so renaming them in the dialog makes these two lookups
    // return null.
    QLineEdit* input() const { return mDialog->findChild<QLineEdit*>("consoleInput"); }
    ConsolePlainTextEdit* output() const { return mDialog->findChild<ConsolePlainTextEdit*>("consoleOutput"); }
    // Replaces the whole line rather than adding to it, then presses Return as a user would.
    void type(const QString& text)
    {
        input()->setText(text);
        QTest::keyClick(input(), Qt::Key_Return);
    }
    // Deletes the dialog while its parent window and the server still exist, as the members are
    // destroyed later. The QPointer is null if the dialog has already gone, and deleting null does
    // nothing.
    void TearDown() override { delete mDialog.data(); }

    QMainWindow mMainWindow;
    QPointer<ConnectionConsoleDialog> mDialog;
};

TEST_F(ConsoleDialogFixture, PrintsEachResultBlockAndIgnoresEnterWhileBusy)
{
    open(location());
    type(QStringLiteral("i <b>"));
    EXPECT_TRUE(mDialog->isBusy());
    EXPECT_TRUE(input()->text().isEmpty());
    // The echo is escaped, so typed markup shows as text.
    EXPECT_TRUE(output()->toPlainText().contains("i <b>"));

    // Return is ignored while a command is running: the text stays in the line for later and
    // nothing is echoed.
    type(QStringLiteral("xs"));
    EXPECT_EQ(input()->text(), "xs");
    EXPECT_FALSE(output()->toPlainText().contains("xs"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !mDialog->isBusy(); }, kWaitMs));
    // The short form i swallows the blank after it, so "i <b>" becomes the single name
    // getServerInfo<b> without parameters, which the server rejects.
    EXPECT_TRUE(output()->toPlainText().contains("Command: getServerInfo<b>\nParams: \nResult: fail\nMessage: "));

    input()->clear();
    type(QStringLiteral("i"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mDialog->isBusy(); }, kWaitMs));
    EXPECT_TRUE(output()->toPlainText().contains("Result: pass\nMessage: \n\nResponse:\n {"));

    // History: the first Up shows the newest entry, the next one the older.
    QTest::keyClick(input(), Qt::Key_Up);
    EXPECT_EQ(input()->text(), "i");
    QTest::keyClick(input(), Qt::Key_Up);
    // The ignored "xs" never entered the history, or it would stand between these two entries.
    EXPECT_EQ(input()->text(), "i <b>");
    QTest::keyClick(input(), Qt::Key_Down);
    EXPECT_EQ(input()->text(), "i");
}

TEST_F(ConsoleDialogFixture, ClearFromShortcutAndMenu)
{
    open(location());
    output()->appendPlainText(QStringLiteral("something"));
    // The caller owns the menu, so the test has to delete it.
    std::unique_ptr<QMenu> menu(output()->createConsoleMenu());
    QAction* clear = menu->actions().constLast();
    EXPECT_EQ(clear->text(), "Clear");
    EXPECT_TRUE(clear->isEnabled());
    // A shortcut reaches the pane only in an active window and with the focus on it, so both are
    // arranged before the keys are sent.
    QApplication::setActiveWindow(mDialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mDialog));
    output()->setFocus();
    QTest::keySequence(output(), QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_TRUE(output()->document()->isEmpty());
    // The menu is built again after the text has gone, and Clear must now be disabled.
    menu.reset(output()->createConsoleMenu());
    EXPECT_FALSE(menu->actions().constLast()->isEnabled());
}

TEST_F(ConsoleDialogFixture, InvalidLocationIsNotConnected)
{
    Location nameless = location();
    // Address, port and login still fit the running server, so the missing name alone makes the
    // location invalid.
    nameless.mName.clear();
    open(nameless);
    EXPECT_TRUE(output()->toPlainText().contains("Invalid location..."));
}

TEST_F(ConsoleDialogFixture, GivingUpLeavesThePromptUsable)
{
    open(location());
    type(QStringLiteral("i"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mDialog->isBusy(); }, kWaitMs));
    type(QStringLiteral("i"));
    // Giving up must end this busy state. If it stayed, Return would be ignored from then on.
    ASSERT_TRUE(mDialog->isBusy());
    // The base reports that it gave up, as after its last failed reconnect.
    QMetaObject::invokeMethod(mDialog, "onConsoleCompleted", Q_ARG(int, AsyncAPIRequest::Failed));
    EXPECT_TRUE(output()->toPlainText().contains("Not connected: "));
    EXPECT_FALSE(mDialog->isBusy());
}

} // namespace
