// The server's log under a flood of lines that peers cause.
#include "hostilepeer.h"

#include "support/standinserver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

using test_support::StandInOptions;
using test_support::StandInServer;

namespace {

// Sends floods of oversized commands and logins to a running server and measures what reaches
// server.log on disk and in its longest line. A second test gives the log a small limit and checks
// the current file and the earlier one kept as ".1" against it. Sizes go through a helper that
// counts a file it cannot read as 0, so a log that does not exist yet still gives a baseline.
uintmax_t sizeOr0(const std::string& path)
{
    std::error_code ignored;
    const uintmax_t size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : size;
}

size_t longestLine(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    size_t longest = 0;
    while (std::getline(in, line))
        longest = std::max(longest, line.size());
    return longest;
}

// Peers that send unknown commands and log in under names of 8 KiB.
void flood(const StandInServer& server, int peers, int requestsEach)
{
    const std::string name(8192, 'N');
    const std::string unknown = "{\"request\":\"" + name + "\"}";
    const std::string login = "{\"request\":\"authAsync\",\"parameters\":{\"userName\":\"" + name
        + "\",\"password\":\"x\"}}";
    for (int i = 0; i < peers; ++i) {
        HostilePeer peer(server);
        peer.socket().socket().setNoDelay(true);
        // The login goes out at j = 0, 10, 20 and so on: with 100 requests a peer sends 10 logins
        // and 90 unknown commands.
        for (int j = 0; j < requestsEach; ++j)
            peer.exchange(j % 10 ? unknown : login);
    }
}

TEST(ServerLog, AFloodOfOutsideTextIsCutAndHeldBack)
{
    StandInServer server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    // Taken after the start, so that the server's own opening lines do not count against the 64
    // KiB.
    const uintmax_t before = sizeOr0(server.stateDir() + "/server.log");
    flood(server, 20, 100);

    const std::string log = server.logText();
    // About 16 MB of names arrived.
    EXPECT_LT(sizeOr0(server.stateDir() + "/server.log") - before, 64u * 1024);
    EXPECT_LT(longestLine(log), 300u) << log.substr(0, 2000);
    EXPECT_NE(log.find("Warnings about 127.0.0.1 are held back for a minute."), std::string::npos) << log;
    EXPECT_NE(log.find("NNNN...(8192 bytes)"), std::string::npos);
}

TEST(ServerLog, TheLogBeginsAfreshAtItsSizeKeepingOneFullFile)
{
    constexpr uintmax_t kLimit = 32 * 1024;
    StandInServer server({.logLevel = 4, .extraArguments = {"--test-log-limit", std::to_string(kLimit)}});
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const std::string path = server.stateDir() + "/server.log";
    // Every command writes a line at this level; none of them is held back.
    HostilePeer peer(server);
    for (int i = 0; i < 1000; ++i)
        ASSERT_FALSE(peer.exchange("{\"request\":\"getServerInfo\"}").empty()) << i;
    EXPECT_LE(sizeOr0(path), kLimit);
    // The full file must hold more than 16384 and at most 32768 bytes, so the change of files came
    // neither far too early nor too late.
    EXPECT_GT(sizeOr0(path + ".1"), kLimit / 2);
    EXPECT_LE(sizeOr0(path + ".1"), kLimit);
    EXPECT_NE(server.logText().find("Command getServerInfo from"), std::string::npos);
}

} // namespace
