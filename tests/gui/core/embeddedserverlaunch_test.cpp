/*
 * Checks how the embedded server is started: which command line the settings turn into, how the
 * connected sockets are made, and what the caller gets back when the child works or fails. The
 * first two tests call the helpers directly and start no child. The later launch tests, except the
 * one for a missing program, write a shell script where the launch looks for the server, so its
 * exit code, delay or ready line plays the server's part. A failed launch must return false, leave
 * the client socket invalid and log the reason; a good one leaves a running child that the test
 * has to kill.
 */
#include "core/common/embeddedserverlaunch.h"

#include "arch/Logger.h"
#include "arch/Process.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = boost::filesystem;

// Takes the values the tests vary and pins the rest. The pinned ones come back in the expected
// arguments below: 1048576 as the cache size, and /data/Brellow with /identity and /durable
// appended.
EmbeddedServerSettings settingsWith(uint16_t port, std::string log, int level, bool telemetry)
{
    EmbeddedServerSettings s;
    s.receivePort = port;
    s.fileDriver = "raw";
    s.serverLogPath = std::move(log);
    s.logLevel = level;
    s.telemetry = telemetry;
    s.fileWriteCacheSize = 1048576;
    s.appDataDir = "/data/Brellow";
    return s;
}

TEST(EmbeddedServerLaunch, ArgumentTable)
{
    const std::vector<std::string> common = {
        "/opt/v/server/velmorant-embedded-server", "server", "--pre-established-listener", "7",
        "--pre-established-connection", "9"};
    // The arguments are compared as one ordered list: common, the port pair, this tail, then the
    // extras of the case. An option added to the launch code has to be added here at its exact
    // place.
    const std::vector<std::string> tail = {"--default-file-driver", "raw", "--max-file-write-cache-size", "1048576",
                                           "--client-revision", "2651", "--encryption-state-dir",
                                           "/data/Brellow/identity", "--durable-state-dir", "/data/Brellow/durable"};
    struct Case {
        EmbeddedServerSettings settings;
        std::vector<std::string> port;
        std::vector<std::string> extra;
        bool ephemeralLine;
    };
    // In the first case level 0 gives --log-level 0, while the empty log path and enabled
    // telemetry add nothing. In the second, port 5000 also appears as --recv-tcp-port, and level
    // -1 yields no --log-level at all. So 0 is a real level and -1 means none was given.
    const Case cases[] = {
        {settingsWith(0, "", 0, true), {"--recv-port", "0"}, {"--log-level", "0"}, true},
        {settingsWith(5000, "/l/server.log", -1, false),
         {"--recv-port", "5000"},
         {"--recv-tcp-port", "5000", "--log", "/l/server.log", "--disable-telemetry"},
         false},
    };
    for (const auto& c : cases) {
        LogCapture log;
        std::vector<std::string> expected = common;
        expected.insert(expected.end(), c.port.begin(), c.port.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        // 7 and 9 are plain numbers here, expected back as text after the two --pre-established
        // options; the test opens no descriptors for them.
        EXPECT_EQ(embeddedServerArguments("/opt/v", c.settings, 7, 9), expected);
        EXPECT_EQ(log.hasLineStartingWith("Receive port is OS-assigned"), c.ephemeralLine);
    }
}

TEST(EmbeddedServerLaunch, SocketTripleIsOneVerifiedConnection)
{
    SocketTriple triple;
    ASSERT_TRUE(makeServerSocketTriple(triple));
    EXPECT_TRUE(triple.listener.isValid());
    EXPECT_FALSE(triple.clientEnd.isNonBlocking());
    EXPECT_FALSE(triple.serverEnd.isNonBlocking());
    // The exchange leaves nothing unread on either end.
    EXPECT_EQ(pollSocket(triple.serverEnd, PollResult::WaitRead, 0), PollResult::TimedOut);
    // A wait of 0 makes the poll return at once, so TimedOut means that no byte is pending. A
    // leftover byte would be read later as the start of the real traffic.
    EXPECT_EQ(pollSocket(triple.clientEnd, PollResult::WaitRead, 0), PollResult::TimedOut);
    EXPECT_TRUE(verifySocketPair(triple.clientEnd, triple.serverEnd));

    // The second triple supplies a server end that belongs to another connection. Mixing the two
    // shows that the check matches the ends against each other and does not pass just because both
    // are open.
    SocketTriple other;
    ASSERT_TRUE(makeServerSocketTriple(other));
    EXPECT_FALSE(verifySocketPair(triple.clientEnd, other.serverEnd));
}

class FakeServerFolder : public ::testing::Test {
protected:
    // Puts the script at server/velmorant-embedded-server below the temporary folder, the path the
    // launch derives from the folder it is given. The unnamed stream closes at the end of its
    // statement, so the text is written out before the launch; without the execute bit the script
    // could not be run.
    void writeProgram(const std::string& script)
    {
        fs::path folder = fs::path(mDir.path().toStdString()) / "server";
        fs::create_directories(folder);
        const fs::path program = folder / "velmorant-embedded-server";
        std::ofstream(program.string()) << script;
        ::chmod(program.c_str(), 0700);
    }
    fs::path folder() const { return mDir.path().toStdString(); }
    QTemporaryDir mDir;
};

TEST_F(FakeServerFolder, ChildRejectingAnArgumentFailsTheLaunch)
{
    writeProgram("#!/bin/sh\nexit 64\n");
    LogCapture log;
    Process process;
    Socket clientEnd;
    EXPECT_FALSE(launchEmbeddedServer(process, folder(), clientEnd, settingsWith(5000, "", -1, true)));
    EXPECT_FALSE(clientEnd.isValid());
    EXPECT_TRUE(log.hasLineStartingWith("Embedded server exited immediately (code 64). It was launched as:"));
    // The logged command is indented by two spaces and starts with the full program path, followed
    // by server as its first argument.
    EXPECT_TRUE(log.hasLineStartingWith("  " + (folder() / "server" / "velmorant-embedded-server").string() + " server "));
    EXPECT_TRUE(log.hasLineStartingWith("  Exit code 64 means it rejected an argument."));
}

// writeProgram is not called, so there is nothing to execute. This case has its own message,
// unlike a child that started and then exited.
TEST_F(FakeServerFolder, MissingProgramFailsTheLaunch)
{
    LogCapture log;
    Process process;
    Socket clientEnd;
    EXPECT_FALSE(launchEmbeddedServer(process, folder(), clientEnd, settingsWith(0, "", -1, true)));
    EXPECT_FALSE(clientEnd.isValid());
    EXPECT_TRUE(log.hasLineStartingWith("Failed to launch embedded server."));
}

// Writes "ready" to the descriptor after --ready-fd, as the real server does once it serves (by
// its /proc name: the shell redirects only descriptors below 10).
const char kSayReady[] =
    "while [ $# -gt 0 ]; do [ \"$1\" = --ready-fd ] && ready=$2; shift; done\necho ready > /proc/$$/fd/$ready\n";

TEST_F(FakeServerFolder, ChildEndingBeforeItIsReadyFailsTheLaunch)
{
    // Ends well after the first moments, without ever saying it serves.
    writeProgram("#!/bin/sh\nsleep 0.4\nexit 3\n");
    LogCapture log;
    Process process;
    Socket clientEnd;
    EXPECT_FALSE(launchEmbeddedServer(process, folder(), clientEnd, settingsWith(0, "", -1, true)));
    EXPECT_FALSE(clientEnd.isValid());
    // The wording is the same as for a child that exits at once, though this one lived about 0.4
    // seconds: it still ended before any ready line.
    EXPECT_TRUE(log.hasLineStartingWith("Embedded server exited immediately (code 3). It was launched as:"));
}

TEST_F(FakeServerFolder, RunningChildGetsExactlyTheTwoSockets)
{
    // The child lists its open descriptors, says it is ready and keeps running until killed.
    const fs::path listing = folder() / "fds.txt";
    // $$ is the shell's own process id, so the listing shows what the shell has open, not what ls
    // has. It is written before the ready line, so the file is complete once the launch returns.
    // exec replaces the shell with sleep, so the kill hits the sleeping process itself and leaves
    // no orphan.
    writeProgram("#!/bin/sh\nls -l /proc/$$/fd > " + listing.string() + "\n" + kSayReady + "exec sleep 30\n");
    Process process;
    Socket clientEnd;
    ASSERT_TRUE(launchEmbeddedServer(process, folder(), clientEnd, settingsWith(0, "", -1, true)));
    EXPECT_TRUE(clientEnd.isValid());
    process.kill();

    std::ifstream in(listing.string());
    int sockets = 0;
    // ls -l shows a socket as a link such as 5 -> socket:[1234], so a matching line adds one. The
    // two expected are the listener and the server end; a client end leaking into the child would
    // make three.
    for (std::string line; std::getline(in, line);)
        sockets += line.find("socket:") != std::string::npos;
    EXPECT_EQ(sockets, 2);
}

// The client goes on with its own start while the server starts: starting returns without the
// server's ready line (this one says it only once the test lets it), and the finish waits for it.
TEST_F(FakeServerFolder, StartReturnsAtOnceAndTheFinishWaitsForReady)
{
    const fs::path go = folder() / "go";
    writeProgram("#!/bin/sh\nwhile [ ! -e " + go.string() + " ]; do sleep 0.02; done\n" + kSayReady +
                 "exec sleep 30\n");
    Process process;
    EmbeddedServerStart start;
    const auto begun = std::chrono::steady_clock::now();
    startEmbeddedServer(process, folder(), settingsWith(0, "", -1, true), start);
    // Waiting for the line would have taken the whole ready limit of ten seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
    ASSERT_TRUE(start.started);
    // Creating this file lets the script leave its loop, which looks every 0.02 seconds. It has to
    // happen before the finish call, which blocks this thread while it waits for the ready line.
    std::ofstream(go.string()) << "go";

    Socket clientEnd;
    ASSERT_TRUE(finishEmbeddedServerLaunch(process, start, clientEnd));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
    EXPECT_TRUE(clientEnd.isValid());
    // The finish hands the socket over: the caller's is now valid and the one in start no longer
    // is, so the connection has one owner.
    EXPECT_FALSE(start.clientEnd.isValid());
    process.kill();
}

} // namespace
