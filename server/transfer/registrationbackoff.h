#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

// The pause before this server dials a registration's address again. It is kept per address,
// beyond the registration's life, so that removing a registration and adding it again does not
// start it afresh: whoever may pair cannot make this server dial an address faster than its
// growing pause allows.
class RegistrationBackoff {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kFirstPause = std::chrono::seconds(1);
    static constexpr auto kLongestPause = std::chrono::seconds(30);
    static constexpr size_t kMaxAddresses = 4096;

    // How long address must still wait before it is dialled again (zero: now).
    std::chrono::milliseconds waitFor(const std::string& address) const;
    // An attempt on address has ended. One that got registered lets the next come after the
    // first pause; each failure in a row doubles the pause, up to the longest.
    void attempted(const std::string& address, bool registered);

private:
    struct Entry {
        std::chrono::seconds pause {0};
        Clock::time_point next;
    };
    void makeRoom(Clock::time_point now);

    mutable std::mutex mMutex;
    std::map<std::string, Entry> mEntries;
};
