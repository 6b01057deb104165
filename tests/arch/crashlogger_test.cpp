/*
 * Runs a separate probe program that crashes on request, then checks its exit code and the report
 * it leaves behind. Every test goes through runProbe, which points HOME at a temporary folder,
 * waits for the child and returns the files found in .P together with the text of one of them. The
 * tests then pick labelled lines out of that text and compare them with what the probe was told to
 * do.
 */
#include "arch/Process.h"

#include "ostestsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace fs = boost::filesystem;

namespace {

const std::string kProbe = CRASHPROBE_PATH;

struct Crash {
    int exitCode = 0;
    std::vector<fs::path> files; // in <HOME>/.P
    std::string report;          // the first file's text
};

// Runs the crash probe with a temporary HOME (and UTC as the time zone) and collects its report.
Crash runProbe(const TempFolder& home, std::vector<std::string> args)
{
    // Both variables must be set before the child starts, since it inherits the environment at
    // that point.
    ScopedEnv homeEnv("HOME", home.text().c_str());
    ScopedEnv tz("TZ", "UTC");
    args.insert(args.begin(), kProbe);
    Crash crash;
    Process process;
    // A probe that cannot start gives exit code 0 and no files, which the exit code checks of the
    // tests reject.
    if (!process.start(args, {}))
        return crash;
    process.waitFor(20000);
    crash.exitCode = process.exitCode();
    const fs::path folder = home.path() / ".P";
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder))
            crash.files.push_back(entry.path());
    }
    // Directory order is unspecified, so the tests first assert that exactly one file exists
    // before they rely on this text.
    if (!crash.files.empty()) {
        std::ifstream in(crash.files.front().string(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        crash.report = text.str();
    }
    return crash;
}

unsigned permissions(const fs::path& path)
{
    // Zero-initialised, so that a failed stat gives 0, which matches neither 0700 nor 0600.
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Returns the rest of the line after a label that starts a line. A missing label gives a marker
// text, so that it differs from a label with an empty value.
std::string afterLabel(const std::string& report, const std::string& label)
{
    const size_t start = report.find("\n" + label);
    if (start == std::string::npos)
        return "<missing " + label + ">";
    // Skips the newline that was searched for as well as the label. On a last line without a
    // newline the count becomes huge and substr stops at the end of the report.
    const size_t value = start + 1 + label.size();
    return report.substr(value, report.find('\n', value) - value);
}

} // namespace

TEST(CrashLogger, FatalAssertionLeavesAPrivateReport)
{
    TempFolder home;
    const Crash crash = runProbe(home, {"verify", "150", "--password=hunter2", "velmorant://h/download?token=ABCDEF"});
    // Death by a signal is expected as 128 plus its number, so 134 for SIGABRT (6).
    EXPECT_EQ(crash.exitCode, 128 + SIGABRT);
    ASSERT_EQ(crash.files.size(), 1u);

    const fs::path& file = crash.files.front();
    EXPECT_EQ(permissions(home.path() / ".P"), 0700u);
    EXPECT_EQ(permissions(file), 0600u);
    std::smatch name;
    const std::string fileName = file.filename().string();
    ASSERT_TRUE(std::regex_match(fileName, name, std::regex(R"(P_(\d{4})-(\d\d)-(\d\d)_(\d\d)-(\d\d)-(\d\d)\.txt)")))
        << fileName;
    // The file name and the report's time are the same moment.
    const std::string human = name[2].str() + "-" + name[3].str() + "-" + name[1].str().substr(2) + " " + name[4].str()
        + ":" + name[5].str() + ":" + name[6].str();

    const std::string& report = crash.report;
    // The values after "--password=" and "token=" are masked while the text before them stays. The
    // space before the newline ends the last argument.
    const std::string header = "Quorvel Exception Log\n\nApplication: P\nBuild: probe\nCommand Line: " + kProbe
        + " verify 150 --password=*** velmorant://h/download?token=*** \n\nUser: ";
    EXPECT_EQ(report.substr(0, header.size()), header);
    EXPECT_EQ(report.find("hunter2"), std::string::npos);
    EXPECT_EQ(report.find("ABCDEF"), std::string::npos);
    EXPECT_EQ(afterLabel(report, "Date & time: "), human);
    EXPECT_TRUE(std::regex_match(afterLabel(report, "Signal caught: "), std::regex(R"(Code: 6 at \[[0-9A-F]{16}\]: Abort)")))
        << afterLabel(report, "Signal caught: ");
    EXPECT_NE(report.find("\nLast error: ASSERTION FAILED (crashprobe.cpp, line "), std::string::npos);
    EXPECT_NE(report.find("): lines < 0. \n\nAddress of crashLog_initialize: "), std::string::npos);
    EXPECT_TRUE(std::regex_search(report, std::regex("\nStack trace:\n(0x[0-9a-f]{16}\n){3,}")));

    std::string tty = "\nTTY (last TTY_LINES lines):\n";
    // The probe appended 150 lines and the last hundred are kept, so 51 to 150 must end the
    // report.
    for (int i = 51; i <= 150; ++i)
        tty += "line " + std::to_string(i) + "\n";
    // Guards the unsigned subtraction below from wrapping on a short report.
    ASSERT_GE(report.size(), tty.size());
    EXPECT_EQ(report.substr(report.size() - tty.size()), tty);
}

TEST(CrashLogger, FaultsAreNamedAndAStackOverflowIsReported)
{
    TempFolder home;
    const Crash segv = runProbe(home, {"segv", "0"});
    EXPECT_EQ(segv.exitCode, 128 + SIGSEGV);
    ASSERT_EQ(segv.files.size(), 1u);
    // The code is in hexadecimal: b is 11, SIGSEGV. The address written to is null, hence sixteen
    // zeros.
    EXPECT_TRUE(std::regex_match(afterLabel(segv.report, "Signal caught: "),
                                 std::regex(R"(Code: b at \[[0-9A-F]{16}\]: Access Violation: writing 0{16})")))
        << afterLabel(segv.report, "Signal caught: ");
    // No assertion failed in this run, so the label is present with nothing after it.
    EXPECT_EQ(afterLabel(segv.report, "Last error: "), "");
    EXPECT_EQ(segv.report.find("TTY (last"), std::string::npos); // no lines, no section

    TempFolder otherHome;
    const Crash overflow = runProbe(otherHome, {"overflow", "1"});
    EXPECT_EQ(overflow.exitCode, 128 + SIGSEGV);
    ASSERT_EQ(overflow.files.size(), 1u);
    EXPECT_TRUE(std::regex_search(afterLabel(overflow.report, "Signal caught: "), std::regex("Stack Overflow$")))
        << afterLabel(overflow.report, "Signal caught: ");
    EXPECT_NE(overflow.report.find("\nTTY (last TTY_LINES lines):\nline 1\n"), std::string::npos);
}

TEST(CrashLogger, ShutdownRestoresTheDefaultHandling)
{
    TempFolder home;
    // The probe shuts the logger down before it aborts: the signal still ends it, but no report
    // may appear.
    const Crash crash = runProbe(home, {"after-shutdown", "3"});
    EXPECT_EQ(crash.exitCode, 128 + SIGABRT);
    EXPECT_TRUE(crash.files.empty());
}
