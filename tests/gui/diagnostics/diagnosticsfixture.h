#pragma once

#include "core/diagnostics/connectiontestresult.h"
#include "core/locations/location.h"

#include "arch/Process.h"
#include "arch/Socket.h"
#include "support/standinserver.h"
#include "support/waitfor.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ConnectionTest;

namespace diagnostics_test {

// This machine as the client has it: the real embedded server as the Local Location, the
// Location model, settings and home in a temporary folder. One for the whole test binary.
class LocalMachine {
public:
    static LocalMachine& instance();
    bool ready() const { return mReady; }
    const std::string& error() const { return mError; }
    ~LocalMachine();

private:
    LocalMachine();
    QTemporaryDir mDir;
    QByteArray mOldHome;
    Process mEmbedded;
    Socket mClientEnd;
    bool mReady = false;
    std::string mError;
};

// Users of the remote instances: every permission, every one but upload, and only 0x200.
const test_support::StandInUser& fullUser();
const test_support::StandInUser& noUploadUser();
const test_support::StandInUser& narrowUser();
// The rights scripts/run gives the demo's user (the same bits as there).
const test_support::StandInUser& demoUser();

// A remote stand-in serving one data root, with the users above; at an address other than
// 127.0.0.1 it serves TLS.
class RemoteServer {
public:
    explicit RemoteServer(std::vector<std::string> extraArguments = {}, bool commandLog = false,
                          const std::string& address = "127.0.0.1");
    bool started() const { return mStarted; }
    const std::string& error() const { return mError; }
    test_support::StandInServer& server() { return *mServer; }
    Location location(const QString& name, const test_support::StandInUser& user) const;

private:
    QTemporaryDir mDir;
    std::unique_ptr<test_support::StandInServer> mServer;
    bool mStarted = false;
    std::string mError;
};

// One finished run: the results by stage and the report.
struct TestRun {
    std::map<int, connection_test::Result> results;
    QString log;
    QString locationName;
    bool finished = false;

    bool has(connection_test::Stage stage) const { return results.count(static_cast<int>(stage)) > 0; }
    const connection_test::Result& at(connection_test::Stage stage) const { return results.at(static_cast<int>(stage)); }
};

// Runs a test of the Location to its end. prepare may adjust the test before it starts.
TestRun runTest(const Location& location, const std::function<void(ConnectionTest&)>& prepare = {});

// What a server still holds of test transfers: the number of destinations, manifests, outgoing
// and incoming transfers its user sees.
struct Leftovers {
    size_t destinations = 0;
    size_t manifests = 0;
    size_t transfers = 0;
    size_t incoming = 0;
    size_t total() const { return destinations + manifests + transfers + incoming; }
};
Leftovers leftoversOf(zx::velmorant::API& api);

} // namespace diagnostics_test
