/*
 * Keeps one RegistrationKeeper per sender address and dials data connections when a keeper calls
 * back into dialOut. Each dial runs serveDial on its own thread, and a periodic watch shuts down
 * dials that have not logged in. One mutex guards the keeper and dial lists and the stopping flag.
 * Threads are joined outside that mutex, because keepers and the watch take it themselves. Ended
 * threads wait in the lists until reap joins them.
 */
#include "server/transfer/outgoingregistrations.h"

#include "server/serverstate.h"
#include "server/transfer/datachannel.h"

#include "arch/JsonWriter.h"
#include "arch/Logger.h"

#include <algorithm>

namespace {

// Bounds every read and write of a dialled connection once it is open.
constexpr int kDialTimeoutMs = 30000;
constexpr auto kWatchInterval = std::chrono::milliseconds(500);

} // namespace

OutgoingRegistrations::OutgoingRegistrations(ServerState& server, ReceiveContext context)
    : mServer(server), mContext(std::move(context))
{
}

OutgoingRegistrations::~OutgoingRegistrations()
{
    stop();
}

void OutgoingRegistrations::start()
{
    // The watch runs before the first keeper exists, so the login deadline applies to the very
    // first dial.
    mWatch.start(kWatchInterval, [this] { endOverdueDials(); });
    for (const std::string& address : mServer.config().snapshot().registrations)
        add(address);
}

void OutgoingRegistrations::add(const std::string& address)
{
    // reap locks mMutex itself, so it has to run before the lock here; the mutex is not recursive.
    reap();
    std::lock_guard<std::mutex> lock(mMutex);
    // A second add of a kept address changes nothing, and after stop no keeper is started any
    // more.
    if (mStopping || mKeepers.count(address))
        return;
    auto keeper = std::make_unique<RegistrationKeeper>(
        mServer, mBackoff, address,
        [this](const std::string& registration, const zx::NetAddress& sender, uint16_t port, const std::string& id,
               const std::string& key) { return dialOut(registration, sender, port, id, key); });
    keeper->start();
    mKeepers[address] = std::move(keeper);
}

void OutgoingRegistrations::remove(const std::string& address)
{
    reap();
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mKeepers.find(address);
    if (found == mKeepers.end())
        return;
    // The keeper is only asked to stop, then parked in mRetiring until reap finds it finished. Its
    // address is free at once, so add can start a new keeper while the old one is still ending.
    found->second->requestStop(true);
    mRetiring.push_back(std::move(found->second));
    mKeepers.erase(found);
}

bool OutgoingRegistrations::registered(const std::string& address) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mKeepers.find(address);
    return found != mKeepers.end() && found->second->registered();
}

// The caller must hold mMutex. Dials that are done but not yet joined do not count against the
// share.
size_t OutgoingRegistrations::openDialsLocked(const std::string& address) const
{
    return static_cast<size_t>(std::count_if(mDials.begin(), mDials.end(), [&](const std::shared_ptr<DialOut>& dial) {
        return !dial->done && dial->address == address;
    }));
}

std::chrono::milliseconds OutgoingRegistrations::dialOut(const std::string& address, const zx::NetAddress& sender,
                                                         uint16_t port, const std::string& dialId,
                                                         const std::string& senderKey)
{
    reap();
    std::lock_guard<std::mutex> lock(mMutex);
    // Refusals are decided before the rate is touched, so a refused request uses up none of the
    // registration's burst. They return zero because the request is dropped, not put off.
    const char* refusal = mStopping                  ? "stopping"
        : mDials.size() >= kMaxDials                 ? "too many connections"
        : openDialsLocked(address) >= kDialShare     ? "that server holds its share of connections"
                                                     : nullptr;
    if (refusal) {
        if (mServer.peerWarnings().allow(sender.hostText()))
            LOG_WARNING("Not dialling %s for %s: %s.", sender.hostText().c_str(), address.c_str(), refusal);
        return std::chrono::milliseconds(0);
    }
    // At least 1 ms is returned, since zero would read as no need to wait.
    if (!mDialRate.take(address))
        return std::max(mDialRate.waitFor(address), std::chrono::milliseconds(1));
    auto dial = std::make_shared<DialOut>();
    dial->address = address;
    dial->started = std::chrono::steady_clock::now();
    dial->channel = std::make_shared<DataChannel>();
    if (const uint32_t bytes = mServer.options().dataBufferBytes)
        dial->channel->setRequestedBuffer(static_cast<int>(bytes));
    DialOut* raw = dial.get();
    // The raw pointer stays valid because reap and stop join the thread before they let go of the
    // DialOut. Setting done comes last: from then on reap may join, and nothing but the thread's
    // return is left to wait for.
    dial->thread = std::thread([this, raw, sender, port, dialId, senderKey] {
        serveDial(*raw, sender, port, dialId, senderKey);
        raw->channel->close();
        raw->done = true;
    });
    mDials.push_back(std::move(dial));
    return std::chrono::milliseconds(0);
}

void OutgoingRegistrations::endOverdueDials()
{
    reap();
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& dial : mDials) {
        // The order of the conditions matters: the warning allowance is spent only if this call
        // really shut the channel down. With a check every 500 ms, a dial may last about half a
        // second beyond its 5 s. Its thread then ends by itself and is reaped later.
        if (!dial->done && !dial->channel->ending() && now - dial->started > kDialLoginDeadline
            && dial->channel->shutdownIfNotLoggedIn()
            && mServer.peerWarnings().allow(dial->address))
            LOG_WARNING("Ended a connection dialled for %s: the sender did not log in within %lld s.",
                        dial->address.c_str(), static_cast<long long>(kDialLoginDeadline.count()));
    }
}

void OutgoingRegistrations::serveDial(DialOut& dial, const zx::NetAddress& sender, uint16_t port,
                                      const std::string& dialId, const std::string& senderKey)
{
    // Only the server of the registration is dialled, and its data port must show the same key.
    std::string error;
    // Connecting gets the full 5000 ms, but the watch counts from the start of the dial, so time
    // spent connecting is taken from the time left to log in.
    const int connectMs = static_cast<int>(std::chrono::milliseconds(kDialLoginDeadline).count());
    if (!dial.channel->connect(mServer.resolver(), sender.hostText(), port, connectMs, &error, senderKey)) {
        if (mServer.peerWarnings().allow(sender.hostText()))
            LOG_WARNING("Reverse dial to %s failed: %s", sender.hostText().c_str(), error.c_str());
        return;
    }
    dial.channel->setTimeouts(kDialTimeoutMs);
    JsonWriter writer;
    writer.StartObject();
    writer.Key("type");
    writer.String("dial");
    writer.Key("dialId");
    writer.String(dialId);
    writer.EndObject();
    // The dial message goes out before the session starts and carries the id of the request being
    // answered. The session then runs on this thread; if sending fails, none is started.
    if (dial.channel->sendMessage(writer.getString()))
        runReceiveSession(*dial.channel, mContext);
}

void OutgoingRegistrations::reap()
{
    // Finished items are moved out under the lock and joined after it, so that slow joins do not
    // block others. Only threads reported as finished are taken, which lets a keeper's own thread
    // call this through dialOut without joining itself.
    std::list<std::unique_ptr<RegistrationKeeper>> keepers;
    std::list<std::shared_ptr<DialOut>> dials;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mRetiring.begin(); it != mRetiring.end();) {
            if ((*it)->finished()) {
                keepers.push_back(std::move(*it));
                it = mRetiring.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = mDials.begin(); it != mDials.end();) {
            if ((*it)->done) {
                dials.push_back(std::move(*it));
                it = mDials.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& keeper : keepers)
        keeper->join();
    for (const auto& dial : dials)
        dial->thread.join();
}

void OutgoingRegistrations::stop()
{
    // Stopped before mMutex is taken, because the watch's callback needs that mutex to finish.
    mWatch.stop();
    std::list<std::unique_ptr<RegistrationKeeper>> keepers;
    std::list<std::shared_ptr<DialOut>> dials;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        for (auto& [address, keeper] : mKeepers)
            keepers.push_back(std::move(keeper));
        mKeepers.clear();
        keepers.splice(keepers.end(), mRetiring);
        dials.swap(mDials);
    }
    // Everything is told to end before anything is joined, so the waits overlap instead of adding
    // up. The keepers get false here, where remove passes true. A repeated call finds the lists
    // empty.
    for (const auto& keeper : keepers)
        keeper->requestStop(false);
    for (const auto& dial : dials)
        dial->channel->shutdown();
    for (const auto& keeper : keepers)
        keeper->join();
    for (const auto& dial : dials)
        dial->thread.join();
}
