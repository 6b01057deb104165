#pragma once

#include "browsertestsupport.h"
#include "core/locations/location.h"

#include "arch/Process.h"
#include "arch/Socket.h"
#include "support/waitfor.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class LocationPanel;

namespace panel_test {

// What a Location panel needs around it, as the program has it: the real embedded server as the
// Local Location, the Location model with its proxy, and one remote stand-in known as the
// Location "Remote" (the browser user). Settings and the home folder live in a temporary folder.
class PanelEnvironment {
public:
    explicit PanelEnvironment(browser_test::BrowserServer::Options remoteOptions = {});
    ~PanelEnvironment();

    bool ready() const { return mReady; }
    const std::string& error() const { return mError; }
    const Location::ID& remoteId() const { return mRemoteId; }
    browser_test::BrowserServer& remote() { return *mRemote; }
    const QString& home() const { return mHome; }

    // A Location for a stand-in reached by the browser user.
    static Location remoteLocation(const QString& name, browser_test::BrowserServer& server);

private:
    QTemporaryDir mDir;
    QString mHome;
    QByteArray mOldHome;
    Process mEmbedded;
    Socket mClientEnd;
    std::unique_ptr<browser_test::BrowserServer> mRemote;
    Location::ID mRemoteId;
    bool mReady = false;
    std::string mError;
};

// A panel wired as the send and receive page wires it.
std::unique_ptr<LocationPanel> makePanel();

} // namespace panel_test
