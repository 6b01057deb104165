#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

// Slows password guessing down. After a few failed logins a key (a connection, a login name)
// must wait before its next attempt is even checked; the wait doubles with every further failure
// up to a short longest wait, so the real user is never kept out for long. A success clears the
// key, and so do some quiet minutes. Keys of real accounts and links are kept apart from the
// rest (connections, made-up names), so that a flood of made-up names cannot push them out.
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

    // Known: the key names an account or a link that exists.
    enum class Kind { Other, Known };

    // How long the key must still wait; zero when an attempt may be checked now.
    std::chrono::milliseconds waitFor(const std::string& key) const;
    void failed(const std::string& key, const Rule& rule, Kind kind = Kind::Other);
    void succeeded(const std::string& key);

private:
    struct Record {
        unsigned failures = 0;
        Clock::time_point lastFailure;
        Clock::time_point nextAttempt;
    };
    using Table = std::map<std::string, Record>;
    // Keeps a table small: forgets keys quiet for long, or else the quietest one.
    static void makeRoom(Table& table, size_t limit, Clock::time_point now);
    const Record* find(const std::string& key) const;

    mutable std::mutex mMutex;
    Table mKnown;
    Table mOthers;
};
