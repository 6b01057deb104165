#pragma once

#include "support/standinserver.h"

#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>

namespace e2e {

// A remote stand-in (TLS on 127.0.0.2) whose user shares links, as the links page finds them.
class LinksServer {
public:
    LinksServer();
    bool start(std::string* error);

    test_support::StandInServer& server() { return *mServer; }
    static const test_support::StandInUser& user();

    // A shared folder on "/data/folder"; its token.
    std::string shareFolder(const std::string& description, uint64_t permissions);
    // A download link over one file; its token.
    std::string shareFile(const std::string& description);
    // Sets a link's time limit, counted from its creation.
    bool setTimeLimit(const std::string& token, bool sharedFolder, uint32_t seconds);

private:
    QTemporaryDir mFolder;
    std::unique_ptr<test_support::StandInServer> mServer;
};

} // namespace e2e
