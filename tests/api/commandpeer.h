#pragma once

#include "transporttestsupport.h"

#include "apiclient/API.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A plain loopback server for the command tests: records every request text as it arrives and
// answers it with what `answer` returns for it. The client connection is ready on construction.
class CommandPeer {
public:
    using Answer = std::function<std::string(const std::string& request)>;

    explicit CommandPeer(Answer answer);
    ~CommandPeer();

    CommandPeer(const CommandPeer&) = delete;
    CommandPeer& operator=(const CommandPeer&) = delete;

    zx::velmorant::API& api() { return *mApi; }

    // The requests received since the last call, oldest first.
    std::vector<std::string> takeRequests();

private:
    void serve(ApiSocket& socket);

    Answer mAnswer;
    zx::velmorant::SharedApi mApi = zx::velmorant::makeSharedApi();
    std::mutex mMutex;
    std::vector<std::string> mRequests;
    std::unique_ptr<ServerThread> mThread;
};

// The "request" member of a request text; empty when there is none.
std::string commandOf(const std::string& request);
