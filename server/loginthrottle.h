#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

// Slows password guessing down. After a few failed logins a key (a connection, a login name)
// must wait before its next attempt is even checked; the wait doubles with every further failure
// up to a short longest wait, so the real user is never kept out for long. A success clears the
// key, and so do some quiet minutes.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Rule {
        unsigned freeFailures;
        std::chrono::milliseconds firstWait;
        std::chrono::milliseconds longestWait;
    };
    static constexpr Rule kPerConnection {3, std::chrono::seconds(1), std::chrono::seconds(8)};
    static constexpr Rule kPerName {5, std::chrono::seconds(1), std::chrono::seconds(15)};

    // How long the key must still wait; zero when an attempt may be checked now.
    std::chrono::milliseconds waitFor(const std::string& key) const;
    void failed(const std::string& key, const Rule& rule);
    void succeeded(const std::string& key);

private:
    struct Record {
        unsigned failures = 0;
        Clock::time_point lastFailure;
        Clock::time_point nextAttempt;
    };
    // Keeps the table small: forgets keys quiet for long, or else the quietest one.
    void makeRoom(Clock::time_point now);

    mutable std::mutex mMutex;
    std::map<std::string, Record> mRecords;
};
