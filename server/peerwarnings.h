#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

// Keeps any one peer from filling the log: warnings about one peer address are logged at most
// a few times a minute. What is held back is counted and the count logged once the minute is over.
class PeerWarnings {
public:
    // True when a warning about the peer ("host" or "host:port") may be logged now.
    bool allow(const std::string& peerAddress);

private:
    using Clock = std::chrono::steady_clock;
    struct Window {
        Clock::time_point start;
        size_t logged = 0;
        size_t held = 0;
    };
    void makeRoom(Clock::time_point now);

    std::mutex mMutex;
    std::map<std::string, Window> mWindows;
};
