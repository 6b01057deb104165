/*
 * Runs a loopback server thread and a client connected to it. Each request is recorded under the
 * mutex and then answered through mAnswer, until a receive or a send fails. takeRequests hands the
 * record over and empties it.
 */
#include "commandpeer.h"

CommandPeer::CommandPeer(Answer answer)
    : mAnswer(std::move(answer))
{
    Socket listener = listenOn(kLoopback, 0);
    // Read first, as the next line moves the listener into the thread.
    const uint16_t port = portOf(listener);
    mThread = std::make_unique<ServerThread>(std::move(listener), nullptr, [this](ApiSocket& socket) { serve(socket); });
    mApi->connect("127.0.0.1", port, 20, "");
}

CommandPeer::~CommandPeer()
{
    // Ends the receive that serve() waits in, before the thread object is destroyed.
    mApi->disconnect();
    mThread.reset();
}

std::vector<std::string> CommandPeer::takeRequests()
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::string> requests;
    requests.swap(mRequests);
    return requests;
}

void CommandPeer::serve(ApiSocket& socket)
{
    std::string request;
    while (socket.receiveMessage(&request) == ApiSocket::Result::Done) {
        {
            // Recorded before the answer leaves, so the caller sees it once its call returned.
            std::lock_guard<std::mutex> lock(mMutex);
            mRequests.push_back(request);
        }
        if (socket.sendMessage(mAnswer(request), false, 0) != ApiSocket::Result::Done)
            return;
    }
}

std::string commandOf(const std::string& request)
{
    const std::string marker = "\"request\": \"";
    const size_t start = request.find(marker);
    if (start == std::string::npos)
        return std::string();
    const size_t end = request.find('"', start + marker.size());
    // For "request": "rmAsync" this is rmAsync, without its quotes.
    return request.substr(start + marker.size(), end - start - marker.size());
}
