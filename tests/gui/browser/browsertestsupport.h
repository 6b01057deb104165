#pragma once

#include "apiclient/API.h"
#include "core/values/logincredentials.h"

#include "support/standinserver.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace browser_test {

// A user who may do everything the browser does.
const test_support::StandInUser& browserUser();
LoginCredentials credentialsOf(const test_support::StandInUser& user);

// A stand-in instance serving the roots "data" and, optionally, "home" from a temporary folder:
//   data/in/a.txt, data/in/.profile, data/in/sub/, data/a/b/, data/x.txt
class BrowserServer {
public:
    struct Options {
        std::string address = "127.0.0.1";
        bool twoRoots = true;
        int logLevel = 3;
        std::vector<std::string> extraArguments;
        // Keeps the record of every command received (StandInServer::commandLog).
        bool commandLog = false;
    };
    explicit BrowserServer(Options options);
    BrowserServer() : BrowserServer(Options()) {}

    bool started() const { return mStarted; }
    const std::string& error() const { return mError; }
    test_support::StandInServer& server() { return *mServer; }
    // Local path of a path below the data root ("in/a.txt").
    std::string local(const std::string& relative) const;
    // A new connection logged in as the browser user.
    zx::velmorant::SharedApi login() const;
    // Waits until the instance's log shows the line, then drops its live connections. Runs on
    // its own thread while the caller is blocked in a command.
    void dropConnectionsWhenLogged(const std::string& line);
    void joinDropper();

    ~BrowserServer();

private:
    QTemporaryDir mDir;
    std::unique_ptr<test_support::StandInServer> mServer;
    std::unique_ptr<std::thread> mDropper;
    bool mStarted = false;
    std::string mError;
};

void writeFile(const std::string& path, const std::string& content = "x");

} // namespace browser_test
