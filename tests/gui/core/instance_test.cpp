/*
 * Checks that among several starts by one user a single one becomes the running instance and later
 * ones can pass it their request. A lock decides the role within a private run-time folder; its
 * holder opens a channel on the socket there, and messages such as SHOW or URL come out of it as
 * Qt signals. The channel is served by the test thread's event loop. Tests that wait for its
 * reaction therefore put the blocking side in a thread or child process and wait with qWaitFor,
 * which keeps that loop running.
 */
#include "core/common/instancechannel.h"
#include "core/common/instancelock.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every test gets a run-time folder of its own, so parallel runs never meet.
class InstanceFixture : public ::testing::Test {
protected:
    // The variable must be set before a test asks for the private folder, since folder() expects
    // the result to be velmorant below this path.
    void SetUp() override
    {
        ASSERT_TRUE(mRuntime.isValid());
        ::chmod(mRuntime.path().toUtf8().constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", mRuntime.path().toUtf8());
    }
    void TearDown() override { qunsetenv("XDG_RUNTIME_DIR"); }
    std::string folder() const { return mRuntime.path().toStdString() + "/velmorant"; }
    QString socketPath() const { return QString::fromStdString(InstanceLock::socketPath(folder())); }

    QTemporaryDir mRuntime;
};

TEST_F(InstanceFixture, FolderIsPrivateAndNotTakenFromOthers)
{
    EXPECT_EQ(InstanceLock::privateFolder(), folder());
    // lstat looks at the entry itself and would not follow a link. The mask 0777 drops the file
    // type bits, leaving only the permissions to compare.
    struct stat info {};
    ASSERT_EQ(::lstat(folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder that others may enter is refused, so nobody can plant a socket for us.
    ::chmod(folder().c_str(), 0755);
    LogCapture log;
    EXPECT_EQ(InstanceLock::privateFolder(), "");
    EXPECT_TRUE(log.hasLineStartingWith("The run-time folder "));
    InstanceLock lock;
    // With no usable folder there is nothing to lock in, so the claim reports Alone, a role
    // distinct from both First and Other.
    EXPECT_EQ(lock.claim(0), InstanceLock::Role::Alone);
}

TEST_F(InstanceFixture, SymlinkedFolderIsRefused)
{
    QTemporaryDir elsewhere;
    ::chmod(elsewhere.path().toUtf8().constData(), 0700);
    // The target is a folder of the same user with mode 0700, so it would pass on owner and mode.
    // Only the link itself can be the reason for the refusal.
    ASSERT_EQ(::symlink(elsewhere.path().toUtf8().constData(), folder().c_str()), 0);
    EXPECT_EQ(InstanceLock::privateFolder(), "");
}

// Uses no fixture because the variable must be absent. The mask 077 keeps the bits for group and
// others: 0700 gives 0 and passes, 0755 would give 055 and fail.
TEST(InstanceFolder, WithoutXdgRuntimeDirAPrivateFolderOfTheUser)
{
    qunsetenv("XDG_RUNTIME_DIR");
    const std::string folder = InstanceLock::privateFolder();
    EXPECT_EQ(folder, "/tmp/velmorant-" + std::to_string(::getuid()));
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(InstanceFixture, FirstClaimWinsAndReplacesAStaleSocket)
{
    ::mkdir(folder().c_str(), 0700);
    // A socket file left by an instance that died: nobody listens on it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath().toUtf8().constData());
    // bind creates the socket file and closing the descriptor does not remove it. A plain bind to
    // the same path would then fail as already in use, so the listen below succeeds only if the
    // old file has been cleared away.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);

    InstanceLock lock;
    ASSERT_EQ(lock.claim(0), InstanceLock::Role::First);
    InstanceChannel channel;
    EXPECT_TRUE(channel.listen(socketPath()));
    // A successful connect proves that a live listener now stands behind the path, which the
    // file's existence alone would not.
    const int fd = connectToInstance(socketPath().toStdString());
    EXPECT_GE(fd, 0);
    ::close(fd);
}

TEST_F(InstanceFixture, SimultaneousFirstStartsHaveOneWinner)
{
    std::atomic<int> firsts{0};
    std::atomic<int> others{0};
    std::vector<std::thread> starts;
    // The locks live outside the threads, so the winner's lock object outlasts its thread and is
    // not destroyed while the others are still trying.
    std::vector<std::unique_ptr<InstanceLock>> locks;
    for (int i = 0; i < 4; ++i)
        locks.push_back(std::make_unique<InstanceLock>());
    for (auto& lock : locks) {
        starts.emplace_back([&firsts, &others, lock = lock.get()] {
            // Nobody listens here, so the losers give up after their wait.
            const InstanceLock::Role role = lock->claim(200);
            (role == InstanceLock::Role::First ? firsts : others)++;
        });
    }
    for (auto& start : starts)
        start.join();
    EXPECT_EQ(firsts.load(), 1);
    // Counts whatever was not First, so with four starts the two sums must be 1 and 3.
    EXPECT_EQ(others.load(), 3);
}

TEST_F(InstanceFixture, SecondStartHandsOverShowAndUrl)
{
    InstanceLock first;
    ASSERT_EQ(first.claim(0), InstanceLock::Role::First);
    InstanceChannel channel;
    ASSERT_TRUE(channel.listen(socketPath()));
    QSignalSpy shows(&channel, &InstanceChannel::showRequested);
    QSignalSpy urls(&channel, &InstanceChannel::urlReceived);
    QSignalSpy closes(&channel, &InstanceChannel::closeRequested);

    std::atomic<bool> sent{false};
    // The second start needs a thread of its own: its calls block, while the channel that answers
    // them needs this thread's event loop. Joining before the wait below would stop that loop. Its
    // lock is a separate object in the same process and still has to be told Other.
    std::thread second([&] {
        InstanceLock lock;
        if (lock.claim(5000) == InstanceLock::Role::Other)
            sent = lock.send("SHOW") && lock.send("URL", "velmorant://h/connect") && lock.send("CLOSE");
    });
    // CLOSE is sent last, so once its signal has arrived the SHOW and URL before it can be
    // counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes.count() == 1; }, 20000));
    second.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(shows.count(), 1);
    ASSERT_EQ(urls.count(), 1);
    EXPECT_EQ(urls.at(0).at(0).toByteArray(), QByteArray("velmorant://h/connect"));
}

TEST_F(InstanceFixture, MalformedAndOversizedMessagesAreDropped)
{
    InstanceLock first;
    ASSERT_EQ(first.claim(0), InstanceLock::Role::First);
    InstanceChannel channel;
    ASSERT_TRUE(channel.listen(socketPath()));
    QSignalSpy urls(&channel, &InstanceChannel::urlReceived);
    // The three are a URL announcing 99999999 bytes but carrying two, a negative length, and 100
    // characters without a line end. Each goes over a fresh connection, because the channel closes
    // the one that misbehaved.
    for (const std::string& message : {std::string("URL 99999999\nxx"), std::string("URL -1\n"),
                                      std::string(100, 'x')}) {
        const int fd = connectToInstance(socketPath().toStdString());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, message.data(), message.size()), ssize_t(message.size()));
        // The channel hangs up on it.
        std::atomic<bool> closed{false};
        std::thread reader([&] {
            char c;
            // recv blocks until the channel acts. It returns 0 for an orderly close and -1 for a
            // reset; both count as hung up, while a received byte would not.
            closed = ::recv(fd, &c, 1, 0) <= 0;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed.load(); }, 20000));
        reader.join();
        ::close(fd);
    }
    EXPECT_EQ(urls.count(), 0);
}

TEST_F(InstanceFixture, AnotherUserIsRefused)
{
    // Changing to another user id takes root rights, so an ordinary run skips the test instead of
    // failing it.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    InstanceLock first;
    ASSERT_EQ(first.claim(0), InstanceLock::Role::First);
    InstanceChannel channel;
    ASSERT_TRUE(channel.listen(socketPath()));
    QSignalSpy shows(&channel, &InstanceChannel::showRequested);
    // Open the way on purpose, so that only the peer check stands between.
    ::chmod(mRuntime.path().toUtf8().constData(), 0755);
    ::chmod(folder().c_str(), 0755);
    ::chmod(socketPath().toUtf8().constData(), 0777);
    LogCapture log;
    const std::string path = socketPath().toStdString();
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once setuid has given up root, setgid would no longer be allowed.
        // The exit codes name the step that failed: 2 for the change of user, 3 for the connect, 4
        // for an answer where a hang-up was due. _exit keeps the child from running the exit
        // handlers it inherited from the parent.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        ssize_t ignored = ::write(fd, "SHOW\n", 5);
        (void)ignored;
        char c;
        ::_exit(::recv(fd, &c, 1, 0) <= 0 ? 0 : 4);
    }
    int status = -1;
    // WNOHANG makes waitpid return at once, so the event loop runs between the tries. A blocking
    // wait would hang: the child waits for the channel to close, and the channel needs this loop
    // to do so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(log.hasLineStartingWith("Refused a single-instance connection from another user."));
    // Gives a wrongly accepted SHOW another 50 milliseconds of event loop to surface before the
    // count is taken as final.
    QTest::qWait(50);
    EXPECT_EQ(shows.count(), 0);
}

} // namespace
