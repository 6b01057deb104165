/*
 * Brings together transfers that need a data connection and receivers that keep a session open and
 * dial in when asked. A session is attached under its key and then calls awaitDials again and
 * again, while a transfer's thread in dial records an entry, queues a request on that key's
 * registration and sleeps until deliver supplies a channel or a failure is set. One mutex guards
 * both tables, the generation counter and the stop flag. One condition variable wakes both kinds
 * of waiter, so each rechecks its own state in a loop after waking.
 */
#include "server/transfer/reversereceivers.h"

#include "server/configstore.h"
#include "server/session.h"
#include "server/transfer/datachannel.h"
#include "server/transfer/keyproof.h"
#include "server/transfer/transfercontrol.h"

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

// A registration not renewed for this long is taken for gone, though its connection may not
// have noticed yet (the receiver renews about every 20 seconds).
constexpr auto kRenewWindow = std::chrono::seconds(45);
// How often waits look at what they cannot be woken for (a cancelled transfer, a closed session).
constexpr auto kWaitSlice = std::chrono::milliseconds(100);
// Dial requests handed out in one answer, at most; the rest wait for the next.
constexpr size_t kMaxDialsPerAnswer = 16;

} // namespace

bool ReverseReceivers::authorized(const std::string& key, const std::string& owner) const
{
    // Looks only at the configuration, so it takes no lock and tells nothing about whether the
    // receiver is connected. An unknown key and a known key without this owner both give false.
    const ServerConfig config = mConfig.snapshot();
    const auto found = config.reverseReceivers.find(key);
    return found != config.reverseReceivers.end() && found->second.count(owner) != 0;
}

void ReverseReceivers::attach(const std::shared_ptr<Session>& session)
{
    const std::string key = session->receiverKey();
    std::lock_guard<std::mutex> lock(mMutex);
    Registration& registration = mRegistrations[key];
    // Overwriting the session is what unseats an earlier one: heldBy no longer matches it, so its
    // awaitDials returns Ended.
    registration.session = session;
    // Generations start at 1, which keeps 0 free for a dial not posted yet. A dial posted to
    // generation 3 finds 4 here after a reconnect and is queued again.
    registration.generation = mNextGeneration++;
    // Requests queued on the previous connection may have been lost with it; their dials post
    // them again to this one.
    registration.queued.clear();
    registration.lastSeen = Clock::now();
    registration.waiting = false;
    mChanged.notify_all();
}

ReverseReceivers::Registration* ReverseReceivers::heldBy(const std::shared_ptr<Session>& session,
                                                         const std::string& key)
{
    const auto found = mRegistrations.find(key);
    if (found == mRegistrations.end() || found->second.session.lock() != session)
        return nullptr;
    return &found->second;
}

ReverseReceivers::WaitResult ReverseReceivers::awaitDials(const std::shared_ptr<Session>& session,
                                                          std::chrono::milliseconds timeout,
                                                          const std::function<bool()>& abandoned,
                                                          std::vector<DialRequest>* dials)
{
    const std::string key = session->receiverKey();
    const Clock::time_point deadline = Clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        // Looked up afresh on each pass, because the wait below releases the mutex and the
        // registration may be erased or replaced meanwhile.
        Registration* registration = mStopping ? nullptr : heldBy(session, key);
        if (!registration)
            return WaitResult::Ended;
        const Clock::time_point now = Clock::now();
        registration->lastSeen = now;
        if (!registration->queued.empty()) {
            // With 20 requests queued, 16 go out now and 4 stay for the next call.
            const size_t count = std::min(kMaxDialsPerAnswer, registration->queued.size());
            dials->assign(registration->queued.begin(), registration->queued.begin() + static_cast<long>(count));
            registration->queued.erase(registration->queued.begin(), registration->queued.begin() + static_cast<long>(count));
            registration->waiting = false;
            return WaitResult::Dials;
        }
        // Checked after the queue, so a zero timeout still collects what is already there.
        // abandoned() runs with mMutex held and must not call back into a method that locks it.
        if (abandoned() || now >= deadline) {
            registration->waiting = false;
            return WaitResult::Idle;
        }
        // While this is set, liveLocked does not look at the age of lastSeen; once it is cleared,
        // the renew window counts from the last pass.
        registration->waiting = true;
        mChanged.wait_until(lock, std::min(deadline, now + kWaitSlice));
    }
}

void ReverseReceivers::detach(const std::shared_ptr<Session>& session)
{
    const std::string key = session->receiverKey();
    std::lock_guard<std::mutex> lock(mMutex);
    if (!heldBy(session, key))
        return;
    mRegistrations.erase(key);
    failDialsLocked(key, std::string(), "The receiver withdrew its registration with this server.");
    mChanged.notify_all();
}

void ReverseReceivers::withdraw(const std::string& key, const std::string& owner, bool endRegistration,
                                const std::string& reason)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Without endRegistration the receiver stays registered, and requests already queued may still
    // reach it; deliver then refuses their connections.
    if (endRegistration)
        mRegistrations.erase(key);
    failDialsLocked(key, owner, reason);
    mChanged.notify_all();
}

void ReverseReceivers::failDialsLocked(const std::string& key, const std::string& owner, const std::string& reason)
{
    for (auto& [id, dial] : mDials) {
        // The first outcome stands: a dial that already has its channel or a failure is left
        // alone. An empty owner matches every owner.
        if (dial.key == key && (owner.empty() || dial.owner == owner) && !dial.channel && dial.failure.empty())
            dial.failure = reason;
    }
}

bool ReverseReceivers::liveLocked(const Registration& registration) const
{
    const std::shared_ptr<Session> session = registration.session.lock();
    return session && !session->connectionEnded()
        && (registration.waiting || Clock::now() - registration.lastSeen < kRenewWindow);
}

bool ReverseReceivers::isLive(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mRegistrations.find(key);
    return !mStopping && found != mRegistrations.end() && liveLocked(found->second);
}

void ReverseReceivers::postLocked(const std::string& dialId, Dial& dial)
{
    const auto found = mRegistrations.find(dial.key);
    // An equal generation means this registration already had the request; without that test each
    // pass of dial would queue it again.
    if (found == mRegistrations.end() || found->second.generation == dial.postedTo || !liveLocked(found->second))
        return;
    found->second.queued.push_back({dialId, dial.port});
    dial.postedTo = found->second.generation;
    mChanged.notify_all();
}

std::shared_ptr<DataChannel> ReverseReceivers::endDialLocked(const std::string& dialId, std::string* error)
{
    const auto found = mDials.find(dialId);
    // Taken out before the entry is erased. The id must be present, as the lookup is not checked.
    std::shared_ptr<DataChannel> channel = std::move(found->second.channel);
    if (!channel)
        *error = found->second.failure;
    mDials.erase(found);
    return channel;
}

std::shared_ptr<DataChannel> ReverseReceivers::dial(const std::string& key, const std::string& owner, uint16_t port,
                                                    std::chrono::milliseconds timeout, TransferControl& control,
                                                    std::string* error)
{
    if (!authorized(key, owner)) {
        *error = "The receiver's key is not authorized for reverse dial by this transfer's owner.";
        return nullptr;
    }
    const std::string dialId = makeNonce();
    if (dialId.empty() || port == 0) {
        *error = port == 0 ? "This server has no data port for the receiver to dial." : "No random source for a dial.";
        return nullptr;
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mMutex);
    mDials[dialId] = Dial {key, owner, port, 0, nullptr, std::string()};
    for (;;) {
        Dial& dial = mDials[dialId];
        // Tested before cancellation and the deadline, so a channel that arrived at the last
        // moment is still returned.
        if (dial.channel || !dial.failure.empty())
            return endDialLocked(dialId, error);
        const Clock::time_point now = Clock::now();
        if (mStopping || control.cancelled() || now >= deadline) {
            dial.failure = control.cancelled() ? control.cancelReason()
                : mStopping                    ? "The server is shutting down."
                : dial.postedTo                ? "The receiver did not dial in."
                                               : "The receiver holds no registration with this server, so it cannot be reached.";
            return endDialLocked(dialId, error);
        }
        // Posted again to a registration that replaced the one it went to.
        postLocked(dialId, dial);
        mChanged.wait_until(lock, std::min(deadline, now + kWaitSlice));
    }
}

bool ReverseReceivers::deliver(const std::string& dialId, std::shared_ptr<DataChannel> channel)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mDials.find(dialId);
    // Refuses an id not yet posted to a receiver, one whose dial has ended, and a second
    // connection naming the same id.
    if (found == mDials.end() || found->second.postedTo == 0 || found->second.channel || !found->second.failure.empty())
        return false;
    found->second.channel = std::move(channel);
    mChanged.notify_all();
    return true;
}

void ReverseReceivers::stop()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Entries stay in place; each waiter sees the flag when it wakes and ends itself, dial
    // removing its own entry.
    mStopping = true;
    mChanged.notify_all();
}
