/*
 * Lays out a small folder tree in a temporary directory, serves it from a server and hands out
 * logged-in connections. The constructor writes the tree first, then turns the options into server
 * arguments and keeps the outcome for started() and error(). A watcher thread can cut the
 * connections once a log line appears; as it uses the server, it is joined before the members are
 * destroyed.
 */
#include "browsertestsupport.h"

#include "core/values/privatestring.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace browser_test {

// The same object feeds the server's user list and login(), so the two cannot disagree. The shift
// is done in 64 bits because bit 58 does not fit an int.
const test_support::StandInUser& browserUser()
{
    // mkdir, list, rename, delete, and pairing this machine with the server
    static const test_support::StandInUser sUser{"browser", "browser-Pa55word", false, false, false,
                                                 0x1b | (uint64_t(1) << 58)};
    return sUser;
}

LoginCredentials credentialsOf(const test_support::StandInUser& user)
{
    return LoginCredentials(false, user.name, "", PrivateString::encryptString(user.password));
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path) << content;
}

BrowserServer::BrowserServer(Options options)
{
    const std::string base = mDir.path().toStdString();
    // Parents stand before their children, as mkdir creates one level at a time.
    for (const char* folder : {"/data", "/data/in", "/data/in/sub", "/data/a", "/data/a/b", "/home"})
        ::mkdir((base + folder).c_str(), 0700);
    writeFile(base + "/data/in/a.txt", "hello");
    writeFile(base + "/data/in/.profile");
    writeFile(base + "/data/x.txt");

    test_support::StandInOptions standIn;
    standIn.address = options.address;
    standIn.logLevel = options.logLevel;
    standIn.commandLog = options.commandLog;
    standIn.users = {test_support::adminUser(), test_support::plainUser(), browserUser()};
    standIn.extraArguments = {"--root", "data=" + base + "/data"};
    // The home folder exists on disk in either case; this option decides whether it is served.
    if (options.twoRoots)
        standIn.extraArguments.insert(standIn.extraArguments.end(), {"--root", "home=" + base + "/home"});
    standIn.extraArguments.insert(standIn.extraArguments.end(), options.extraArguments.begin(),
                                  options.extraArguments.end());
    mServer = std::make_unique<test_support::StandInServer>(standIn);
    // A failed start does not throw, so callers check started() before they use the server.
    mStarted = mServer->start(&mError);
}

BrowserServer::~BrowserServer()
{
    joinDropper();
}

std::string BrowserServer::local(const std::string& relative) const
{
    return mDir.path().toStdString() + "/data/" + relative;
}

// Opens a separate connection on each call and returns null when the login is refused.
zx::velmorant::SharedApi BrowserServer::login() const
{
    zx::velmorant::SharedApi api = mServer->connect();
    if (!api->login(browserUser().name, browserUser().password))
        return nullptr;
    return api;
}

void BrowserServer::dropConnectionsWhenLogged(const std::string& line)
{
    // An earlier watcher is finished first, because destroying a thread that is still joinable
    // ends the program. The new one copies the line, since it outlives this call.
    joinDropper();
    mDropper = std::make_unique<std::thread>([this, line] {
        // Bounded: gives up after 30 s, and the test then fails on its own expectations.
        for (int i = 0; i < 3000; ++i) {
            // The whole log is searched, so a line written before the call triggers the drop at
            // once.
            if (mServer->logText().find(line) != std::string::npos) {
                mServer->dropConnections();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

void BrowserServer::joinDropper()
{
    if (mDropper && mDropper->joinable())
        mDropper->join();
    mDropper.reset();
}

} // namespace browser_test
