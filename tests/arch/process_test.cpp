#include "arch/Process.h"

#include "ostestsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

const std::string kProbe = CHILDPROBE_PATH;

// Polls isRunning until the child has ended; the limit only keeps a stuck child from hanging the run.
bool endsSoon(Process& process)
{
    for (int i = 0; i < 3000; ++i) {
        if (!process.isRunning())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(Process, ChildThatExitsAtOnceReportsItsCode)
{
    Process process;
    EXPECT_EQ(process.exitCode(), Process::kNotStarted);
    EXPECT_FALSE(process.isRunning());
    ASSERT_TRUE(process.start({kProbe, "exit", "64"}, {}));
    ASSERT_TRUE(endsSoon(process));
    EXPECT_EQ(process.exitCode(), 64);

    // The holder may start again once the child has ended.
    ASSERT_TRUE(process.start({kProbe, "exit", "0"}, {}));
    process.waitFor(5000);
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(Process, ChildKeepsExactlyTheListedDescriptors)
{
    int listed[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, listed), 0);
    int leaky[2]; // deliberately inheritable: the child must still not see it
    ASSERT_EQ(pipe(leaky), 0);
    const int cloexec = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(cloexec, 0);

    Process process;
    ASSERT_TRUE(process.start({kProbe, "fds", std::to_string(listed[0]), std::to_string(listed[1])},
                              {listed[0], listed[1]}));
    ASSERT_TRUE(endsSoon(process));
    EXPECT_EQ(process.exitCode(), 0) << "1: an unlisted descriptor leaked, 2: a listed one is missing";

    // The parent's descriptors keep their close-on-exec flag.
    EXPECT_TRUE(fcntl(listed[0], F_GETFD) & FD_CLOEXEC);

    ASSERT_TRUE(process.start({kProbe, "fds"}, {}));
    ASSERT_TRUE(endsSoon(process));
    EXPECT_EQ(process.exitCode(), 0);

    for (int fd : {listed[0], listed[1], leaky[0], leaky[1], cloexec})
        close(fd);
}

TEST(Process, ArgumentsReachTheProgramAsTheyAreWithoutAShell)
{
    TempFolder temp;
    const std::string out = (temp.path() / "args").string();
    const std::string marker = (temp.path() / "marker").string();
    const std::vector<std::string> texts = {"a b", "quote\"inside", "ends\\", "", "\x01", "$(touch " + marker + ")",
                                            "*", "x; touch " + marker, "tab\there"};
    std::vector<std::string> argv = {kProbe, "args", out};
    argv.insert(argv.end(), texts.begin(), texts.end());

    Process process;
    ASSERT_TRUE(process.start(argv, {}));
    process.waitFor(5000);
    ASSERT_EQ(process.exitCode(), 0);

    std::ifstream in(out, std::ios::binary);
    std::vector<std::string> received;
    std::string text;
    while (std::getline(in, text, '\0'))
        received.push_back(text);
    EXPECT_EQ(received, texts);
    EXPECT_FALSE(boost::filesystem::exists(marker));
}

TEST(Process, KillEndsTheChildWithCode255AndWaitForTimesOut)
{
    Process process;
    ASSERT_TRUE(process.start({kProbe, "sleep", "30"}, {}));
    const auto before = std::chrono::steady_clock::now();
    process.waitFor(100);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    EXPECT_TRUE(process.isRunning());
    EXPECT_EQ(process.exitCode(), Process::kRunning);
    process.kill();
    EXPECT_FALSE(process.isRunning());
    EXPECT_EQ(process.exitCode(), Process::kKilledExitCode);
}

TEST(Process, FailedStartsLogAndHoldNoChild)
{
    LogCapture log;
    Process process;
    EXPECT_FALSE(process.start({}, {}));

    TempFolder temp;
    const std::string missing = (temp.path() / "no-such-program").string();
    EXPECT_FALSE(process.start({missing, "x"}, {}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "CreateProcess failed for \"" + missing + "\" (binary NOT FOUND): (Error code 0x2) No such file or directory\n");

    std::ofstream(temp.path() / "not-executable") << "data";
    EXPECT_FALSE(process.start({(temp.path() / "not-executable").string()}, {}));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_NE(log.lines()[1].find("(binary exists): (Error code 0xd) Permission denied"), std::string::npos)
        << log.lines()[1];

    // A listed descriptor that is not open refuses the start without a message.
    EXPECT_FALSE(process.start({kProbe, "exit", "0"}, {987}));
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_FALSE(process.isRunning());
    EXPECT_EQ(process.exitCode(), Process::kNotStarted);
}

TEST(Process, DestructorKillsARunningChild)
{
    {
        Process process;
        ASSERT_TRUE(process.start({kProbe, "sleep", "30"}, {}));
        ASSERT_TRUE(process.isRunning());
    }
    // All children are reaped: none is left for us to wait for.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}
