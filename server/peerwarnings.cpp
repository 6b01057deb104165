/*
 * Limits warnings with one counting window per host, kept in a map that the mutex guards. allow()
 * starts or renews the host's window, counts the warning as logged or held, and writes its own
 * notices after unlocking. A new host arriving at a full map makes makeRoom() free an entry first.
 */
#include "server/peerwarnings.h"

#include "arch/Logger.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr size_t kWarningsPerWindow = 20;
constexpr auto kWindow = std::chrono::seconds(60);
constexpr size_t kMaxPeers = 4096;

// The port is dropped so that connections from different ports share one window: "host:4321" and
// "host" both give "host".
std::string hostOf(const std::string& address)
{
    const size_t colon = address.rfind(':');
    return colon == std::string::npos ? address : address.substr(0, colon);
}

} // namespace

bool PeerWarnings::allow(const std::string& peerAddress)
{
    const std::string host = hostOf(peerAddress);
    const Clock::time_point now = Clock::now();
    size_t heldBefore = 0;
    bool allowed = false;
    bool startsHolding = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mWindows.count(host) && mWindows.size() >= kMaxPeers)
            makeRoom(now);
        Window& window = mWindows[host];
        // logged is 0 here only for an entry operator[] has just made, since a renewed window
        // counts its first warning at once.
        if (window.logged == 0 || now - window.start > kWindow) {
            heldBefore = window.held;
            window = Window {now, 0, 0};
        }
        // Warnings 1 to 20 pass; the 21st makes held 1 and triggers the single notice, later ones
        // only count.
        allowed = window.logged < kWarningsPerWindow;
        if (allowed)
            ++window.logged;
        else
            startsHolding = ++window.held == 1;
    }
    // Logged outside the lock: the log may be slow.
    if (heldBefore > 0)
        LOG_WARNING("%zu more warnings about %s were held back.", heldBefore, host.c_str());
    if (startsHolding)
        LOG_WARNING("Warnings about %s are held back for a minute.", host.c_str());
    return allowed;
}

// The caller must hold mMutex.
void PeerWarnings::makeRoom(Clock::time_point now)
{
    for (auto it = mWindows.begin(); it != mWindows.end();)
        it = now - it->second.start > kWindow ? mWindows.erase(it) : std::next(it);
    if (mWindows.size() < kMaxPeers)
        return;
    const auto oldest = std::min_element(mWindows.begin(), mWindows.end(),
                                         [](const auto& a, const auto& b) { return a.second.start < b.second.start; });
    mWindows.erase(oldest);
}
