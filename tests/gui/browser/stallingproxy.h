#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace browser_test {

// A loopback proxy in front of a server, on a thread of its own so that it keeps forwarding
// whatever the test's thread does. Asked to stall, it passes on only the first half of the reply
// to the next request a client sends and holds back everything after it on that connection, as
// a server that stops in the middle of a reply. Other connections, and later ones, are
// forwarded as usual.
class StallingProxy {
public:
    explicit StallingProxy(uint16_t targetPort);
    ~StallingProxy();
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    bool listening() const { return mListener >= 0; }
    uint16_t port() const { return mPort; }
    // The connections accepted so far.
    int accepted() const { return mAccepted; }

    // The reply to the next request is cut in the middle.
    void stallNextReply() { mStallArmed = true; }
    // Whether a connection is being held in the middle of a reply.
    bool stalled() const { return mStalled; }
    // Closes the held connection, as a server that has gone does.
    void dropStalled() { mDropAsked = true; }

private:
    struct Pair {
        int client = -1;
        int server = -1;
        bool cutNextReply = false;
        bool stalled = false;
    };

    void run();
    void acceptOne();
    // False when the pair has ended.
    bool forward(Pair& pair, bool fromServer);
    static void close(Pair& pair);

    uint16_t mTargetPort;
    uint16_t mPort = 0;
    int mListener = -1;
    std::atomic<int> mAccepted{0};
    std::atomic<bool> mStallArmed{false};
    std::atomic<bool> mStalled{false};
    std::atomic<bool> mDropAsked{false};
    std::atomic<bool> mStop{false};
    std::vector<Pair> mPairs; // the proxy's thread only
    std::thread mThread;
};

} // namespace browser_test
