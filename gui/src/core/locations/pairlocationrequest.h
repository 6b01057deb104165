#pragma once

#include "core/common/asyncapirequest.h"
#include "core/locations/location.h"

#include <atomic>
#include <string>

// Pairs the embedded server with one remote Location (the remote authorises this machine's key,
// the embedded server registers with the remote), or withdraws both halves. Its base connection
// leads to the embedded server; the remote gets a temporary connection of its own.
class PairLocationRequest : public AsyncAPIRequest {
    Q_OBJECT
public:
    enum Operation { Pair = 0, Unpair = 1 };

    PairLocationRequest(const Location& local, const Location& remote, Operation operation);

    void stop() override;

    // Whether a connection to the Location checks the server's identity (a loopback address is
    // this machine itself); only such a server may be paired with.
    static bool identityChecked(const Location& remote);

    // After the end (waitForEnd): whether a pairing authorised and registered this machine, and
    // otherwise why not, for a user who asked for it.
    bool paired() const { return mPaired; }
    const QString& outcome() const { return mOutcome; }

protected:
    void request(zx::velmorant::API& api) override;

private:
    void pair(zx::velmorant::API& remote, zx::velmorant::API& local, const std::string& key);
    void unpair(zx::velmorant::API* remote, zx::velmorant::API& local, const std::string& key);
    std::string locationHostPort() const;
    std::string remoteName() const;
    void fail(const QString& why) { mOutcome = why; }

    const Location::ID mLocalId;
    const Location::ID mRemoteId;
    const Location mLocalLocation;
    const Location mRemoteLocation;
    const int mOperation;
    std::atomic<bool> mStopRequested{false};
    bool mPaired = false;
    QString mOutcome;
};

// Logs in with a Location's credentials on a given connection; the results are not looked at (a
// failed login shows in the commands that follow).
void loginToLocation(zx::velmorant::API& api, const LoginCredentials& credentials);
