#include "core/common/instancelock.h"

#include "support/clientrun.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <csignal>
#include <fstream>

#include <sys/stat.h>

namespace {

namespace fs = boost::filesystem;
using test_support::ClientRun;

constexpr int kLimitMs = 30000;
const char kShown[] = "Main window shown";

// The embedded server is the client's one child process.
pid_t embeddedServerOf(pid_t client)
{
    const std::vector<pid_t> children = ClientRun::childrenOf(client);
    return children.size() == 1 ? children.front() : -1;
}

// The test speaks to the first instance as a later start does.
bool sendToFirstInstance(const ClientRun& run, const std::string& message)
{
    setenv("XDG_RUNTIME_DIR", run.runtimeFolder().c_str(), 1);
    InstanceLock lock;
    const bool sent = lock.claim(5000) == InstanceLock::Role::Other && lock.send(message);
    unsetenv("XDG_RUNTIME_DIR");
    return sent;
}

TEST(ClientEndToEnd, StartHandOverAndQuitThroughTheCloseMessage)
{
    ClientRun run;
    const pid_t client = run.start({});
    ASSERT_GT(client, 0);
    ASSERT_TRUE(run.waitForLog(kShown, kLimitMs)) << run.clientLogs();
    const pid_t server = embeddedServerOf(client);
    ASSERT_GT(server, 0);
    // The server holds neither the instance lock nor the channel: they must end with the client.
    for (const std::string& file : ClientRun::openFiles(server))
        EXPECT_EQ(file.find(run.runtimeFolder()), std::string::npos) << file;

    const pid_t second = run.start({"-u", "'velmorant://h/connect'"});
    EXPECT_EQ(ClientRun::waitForExit(second, kLimitMs), 0);
    EXPECT_TRUE(run.waitForLog("Opening URL 'velmorant://h/connect'", kLimitMs)) << run.clientLogs();

    ASSERT_TRUE(sendToFirstInstance(run, "CLOSE"));
    EXPECT_EQ(ClientRun::waitForExit(client, kLimitMs), 0);
    EXPECT_TRUE(ClientRun::waitUntilGone(server, kLimitMs));

    std::ifstream store(run.settingsFile());
    std::string text((std::istreambuf_iterator<char>(store)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("uuid="), std::string::npos) << text;
    // The Location list is written at quit.
    EXPECT_NE(text.find("[local]"), std::string::npos) << text;
    struct stat info {};
    ASSERT_EQ(::stat(run.settingsFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);

    // Nothing holds the lock any more: the next start is a first start.
    setenv("XDG_RUNTIME_DIR", run.runtimeFolder().c_str(), 1);
    InstanceLock lock;
    EXPECT_EQ(lock.claim(0), InstanceLock::Role::First);
    unsetenv("XDG_RUNTIME_DIR");
}

TEST(ClientEndToEnd, TerminateSignalEndsTheRunAsQuitDoes)
{
    ClientRun run;
    const pid_t client = run.start({});
    ASSERT_TRUE(run.waitForLog(kShown, kLimitMs)) << run.clientLogs();
    const pid_t server = embeddedServerOf(client);
    ASSERT_GT(server, 0);
    ::kill(client, SIGTERM);
    EXPECT_EQ(ClientRun::waitForExit(client, kLimitMs), 0);
    EXPECT_TRUE(ClientRun::waitUntilGone(server, kLimitMs));
    EXPECT_TRUE(fs::exists(run.settingsFile()));
}

TEST(ClientEndToEnd, EmbeddedServerEndsWhenTheClientIsKilled)
{
    ClientRun run;
    const pid_t client = run.start({});
    ASSERT_TRUE(run.waitForLog(kShown, kLimitMs)) << run.clientLogs();
    const pid_t server = embeddedServerOf(client);
    ASSERT_GT(server, 0);
    ::kill(client, SIGKILL);
    EXPECT_EQ(ClientRun::waitForExit(client, kLimitMs), 128 + SIGKILL);
    EXPECT_TRUE(ClientRun::waitUntilGone(server, kLimitMs));
}

TEST(ClientEndToEnd, NewInstanceNeitherHandsOverNorListens)
{
    ClientRun run;
    const pid_t first = run.start({});
    ASSERT_TRUE(run.waitForLog(kShown, kLimitMs)) << run.clientLogs();
    const std::string otherData = run.root() + "/data2";
    fs::create_directories(otherData);
    const pid_t extra = run.start({"--url", "velmorant://h/connect", "--new-instance"}, "", otherData);
    ASSERT_TRUE(run.waitForLog(kShown, kLimitMs, otherData)) << run.clientLogs(otherData);

    // A later ordinary start still goes to the first instance.
    const pid_t later = run.start({});
    EXPECT_EQ(ClientRun::waitForExit(later, kLimitMs), 0);
    ASSERT_TRUE(sendToFirstInstance(run, "CLOSE"));
    EXPECT_EQ(ClientRun::waitForExit(first, kLimitMs), 0);
    EXPECT_EQ(ClientRun::waitForExit(extra, 0), -1);
    ::kill(extra, SIGTERM);
    EXPECT_EQ(ClientRun::waitForExit(extra, kLimitMs), 0);
}

// The client looks for its server beside itself: a copy of it next to a stand-in script.
std::string clientBesideServerScript(const ClientRun& run, const std::string& script)
{
    const fs::path bin = fs::path(run.root()) / "bin";
    fs::create_directories(bin / "server");
    fs::copy_file(ClientRun::clientProgram(), bin / "velmorant");
    const fs::path server = bin / "server" / "velmorant-embedded-server";
    std::ofstream(server.string()) << script;
    fs::permissions(server, fs::owner_all);
    return (bin / "velmorant").string();
}

// The box waits for the user; a terminate signal closes it as the user's Abort would.
void expectFailureBoxAndExitCode1(ClientRun& run, pid_t client)
{
    ::kill(client, SIGTERM);
    EXPECT_EQ(ClientRun::waitForExit(client, kLimitMs), 1);
    EXPECT_NE(run.clientLogs().find("Failed to launch local Velmorant server."), std::string::npos);
    EXPECT_EQ(run.clientLogs().find(kShown), std::string::npos);
}

TEST(ClientEndToEnd, ServerThatRejectsItsArgumentsGivesTheFailureBoxAndExitCode1)
{
    ClientRun run;
    const pid_t client = run.start({}, clientBesideServerScript(run, "#!/bin/sh\nexit 64\n"));
    ASSERT_TRUE(run.waitForLog("Embedded server exited immediately (code 64)", kLimitMs)) << run.clientLogs();
    EXPECT_TRUE(run.waitForLog("  Exit code 64 means it rejected an argument.", kLimitMs));
    expectFailureBoxAndExitCode1(run, client);
}

TEST(ClientEndToEnd, ServerThatDropsTheConnectionGivesTheFailureBoxAndExitCode1)
{
    // It keeps running but closes its end of the connection: making the handle fails.
    ClientRun run;
    // bash: the descriptor number may have two digits, which sh cannot close.
    const std::string script = "#!/bin/bash\n"
                               "while [ $# -gt 0 ]; do [ \"$1\" = --pre-established-connection ] && fd=$2; shift; done\n"
                               "eval \"exec $fd>&-\"\n"
                               "exec sleep 60\n";
    const pid_t client = run.start({}, clientBesideServerScript(run, script));
    ASSERT_TRUE(run.waitForLog("Could not connect to the local server: ", kLimitMs)) << run.clientLogs();
    expectFailureBoxAndExitCode1(run, client);
}

} // namespace
