/*
 * Checks the File wrapper around a descriptor and the folder functions against a real temporary
 * directory. The File tests follow a descriptor from opening or borrowing to its close or its
 * handover to a stdio stream, and look at the state left in the object. The Folders tests change
 * HOME and the XDG variables for their own scope and check the resulting paths, permissions and
 * log lines.
 */
#include "arch/File.h"
#include "arch/Folders.h"

#include "ostestsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace fs = boost::filesystem;

namespace {

std::string readAll(const fs::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const fs::path& path, const std::string& text)
{
    std::ofstream(path.string(), std::ios::binary) << text;
}

// The state of a File without a descriptor. A new object, one whose stream was detached and one
// closed after borrowing must look the same.
void expectClosed(const File& file)
{
    EXPECT_EQ(file.handle(), -1);
    EXPECT_FALSE(file.borrowed());
    EXPECT_EQ(file.mode(), File::Read);
    EXPECT_EQ(file.status(), File::Closed);
}

} // namespace

TEST(File, OpenForWritingKeepsContentAndAppendsThroughTheStream)
{
    TempFolder temp;
    const fs::path path = temp.path() / "log.txt";
    writeAll(path, "old\n");

    File first;
    expectClosed(first);
    ASSERT_TRUE(first.openForWriting(path));
    EXPECT_EQ(first.status(), File::Ok);
    EXPECT_EQ(first.mode(), File::Write);
    EXPECT_EQ(readAll(path), "old\n");
    // Close-on-exec keeps the descriptor from leaking into programs started later.
    EXPECT_TRUE(fcntl(first.handle(), F_GETFD) & FD_CLOEXEC);

    File second; // a second writer may hold the same file meanwhile
    ASSERT_TRUE(second.openForWriting(path));

    // Moves the offset past the four bytes of "old\n", which also shows that opening cut nothing
    // off. The stream made from this descriptor goes on from there.
    ASSERT_EQ(lseek(first.handle(), 0, SEEK_END), 4);
    FILE* stream = first.detachStream();
    ASSERT_NE(stream, nullptr);
    expectClosed(first);
    std::fputs("new\n", stream);
    // After the detach the stream owns the descriptor, so closing it is up to the caller.
    std::fclose(stream);
    EXPECT_EQ(readAll(path), "old\nnew\n");
}

TEST(File, NewFileIsPrivateToTheUser)
{
    TempFolder temp;
    const fs::path path = temp.path() / "crash.txt";
    File file;
    ASSERT_TRUE(file.openForWriting(path));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(File, FailuresReportTheirStatus)
{
    TempFolder temp;
    File file;
    EXPECT_FALSE(file.openForWriting(temp.path() / "missing" / "x.txt"));
    EXPECT_EQ(file.status(), File::NotFound);
    EXPECT_EQ(file.handle(), -1);

    writeAll(temp.path() / "plain", "x");
    // Here a regular file stands where a directory is needed. That must give the same status as a
    // missing directory.
    EXPECT_FALSE(file.openForWriting(temp.path() / "plain" / "x.txt"));
    EXPECT_EQ(file.status(), File::NotFound);

    // Root ignores permission bits, so the refusal can only be seen as another user. Mode 0500
    // allows entering the folder but not creating files in it.
    if (geteuid() != 0) {
        const fs::path locked = temp.path() / "locked";
        fs::create_directory(locked);
        chmod(locked.c_str(), 0500);
        EXPECT_FALSE(file.openForWriting(locked / "x.txt"));
        EXPECT_EQ(file.status(), File::AccessDenied);
    }
    EXPECT_EQ(file.detachStream(), nullptr);
}

TEST(File, CloseLeavesABorrowedDescriptorOpen)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    File file;
    file.borrow(fds[1], File::Write);
    file.close();
    expectClosed(file);
    // The read end is still open and one byte fits the pipe, so a result other than 1 would mean
    // that close() had closed the borrowed descriptor.
    EXPECT_EQ(write(fds[1], "x", 1), 1); // still open
    close(fds[0]);
    close(fds[1]);
}

TEST(Folders, ProfileDownloadsAndAppDataFollowHomeAndXdg)
{
    TempFolder temp;
    const std::string home = temp.text();
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
    ScopedEnv dataEnv("XDG_DATA_HOME", nullptr);

    // With neither XDG variable set, the paths fall back to fixed places below HOME.
    EXPECT_EQ(userProfileFolder(), home);
    EXPECT_EQ(downloadsFolder(), home + "/Downloads");
    EXPECT_EQ(localAppDataFolder(), home + "/.local/share");

    fs::create_directories(temp.path() / ".config");
    writeAll(temp.path() / ".config" / "user-dirs.dirs",
             "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n");
    // The same call gave Downloads before the file existed, so the file is looked up again. The
    // comment and the desktop entry are passed over, and $HOME is expanded.
    EXPECT_EQ(downloadsFolder(), home + "/Herunterladen");

    ScopedEnv otherConfig("XDG_CONFIG_HOME", (home + "/elsewhere").c_str());
    fs::create_directories(temp.path() / "elsewhere");
    writeAll(temp.path() / "elsewhere" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n");
    // The file below the new configuration folder now counts instead of the one in .config, and an
    // absolute path is taken as it stands.
    EXPECT_EQ(downloadsFolder(), "/srv/dl");

    ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(localAppDataFolder(), "/srv/data");
    ScopedEnv relativeData("XDG_DATA_HOME", "relative"); // not absolute: ignored
    EXPECT_EQ(localAppDataFolder(), home + "/.local/share");
}

TEST(Folders, ProfileSubfolderIsCreatedPrivate)
{
    TempFolder temp;
    ScopedEnv homeEnv("HOME", temp.text().c_str());
    const std::string folder = profileSubfolder(".P");
    EXPECT_EQ(folder, temp.text() + "/.P");
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(profileSubfolder(".P"), folder); // already there

    writeAll(temp.path() / "file", "x");
    // A folder cannot be made below a regular file; the failure shows as an empty string.
    EXPECT_EQ(profileSubfolder("file/sub"), "");
}

TEST(Folders, UserNameAndExecutablePath)
{
    EXPECT_FALSE(userName().empty());
    // Asked at every start: it says nothing on standard output.
    std::fflush(stdout);
    TempFolder temp;
    const int captured = ::open((temp.path() / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(captured, 0);
    // Descriptor 1 itself is redirected, so output written past stdio, for instance by a child
    // process, would be caught too. The flush above keeps earlier buffered text out of the file.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(captured, STDOUT_FILENO);
    const fs::path exe = executablePath();
    // Must come before the descriptor is restored, or text still buffered would miss the captured
    // file.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(captured);
    EXPECT_EQ(fs::file_size(temp.path() / "stdout"), 0u);
    EXPECT_TRUE(exe.is_absolute());
    EXPECT_EQ(exe.filename(), "arch_tests");
    EXPECT_EQ(fs::canonical(exe), exe);
}

TEST(Folders, CreateDirectoriesUnderAFileLogsTheWholePath)
{
    TempFolder temp;
    writeAll(temp.path() / "file", "x");
    const fs::path target = temp.path() / "file" / "sub";
    LogCapture log;
    EXPECT_FALSE(createDirectories(target));
    ASSERT_EQ(log.lines().size(), 1u);
    // The message names the full target, although it is its parent that stands in the way.
    EXPECT_EQ(log.lines()[0], "Could not create directory: " + target.string() + ".\n");

    EXPECT_TRUE(createDirectories(temp.path() / "a" / "b"));
    // Repeated on purpose: folders that already exist count as success.
    EXPECT_TRUE(createDirectories(temp.path() / "a" / "b"));
    EXPECT_TRUE(fs::is_directory(temp.path() / "a" / "b"));
}
