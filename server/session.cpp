/*
 * Keeps the login state of one connection behind a single mutex, so that the connection and its
 * background jobs can read and change it from different threads. A login replaces the whole state
 * together with the slot, and role flags are added to that state afterwards. A receiver takes
 * another path: claim the challenge, set the nonce, take it, then register the key.
 */
#include "server/session.h"

#include <utility>

Session::Session(uint64_t connectionId, std::string clientAddress, std::string clientHost, bool inherited)
    : mConnectionId(connectionId)
    , mClientAddress(std::move(clientAddress))
    , mClientHost(std::move(clientHost))
    , mInherited(inherited)
{
}

Session::State Session::state() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mState;
}

bool Session::loggedIn() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mState.user.has_value() || !mReceiverKey.empty();
}

std::string Session::loginKey() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A receiver that registered without a user still counts under its connection, for example
    // "connection:7", although loggedIn() is true for it.
    if (!mState.user)
        return "connection:" + std::to_string(mConnectionId);
    if (!mState.token.empty())
        return "link:" + mState.token;
    return "user:" + mState.user->name;
}

void Session::logIn(const UserRecord& user, std::shared_ptr<LoginSlots::Slot> slot)
{
    // Declared before the lock and so destroyed after it: if this is the last reference, the old
    // slot is released without mMutex held.
    std::shared_ptr<LoginSlots::Slot> previous;
    std::lock_guard<std::mutex> lock(mMutex);
    mState = State();
    mState.user = user;
    previous = std::exchange(mSlot, std::move(slot));
}

void Session::logInWithToken(const UserRecord& user, std::string token, std::string tokenSession,
                             std::shared_ptr<LoginSlots::Slot> slot)
{
    std::shared_ptr<LoginSlots::Slot> previous;
    std::lock_guard<std::mutex> lock(mMutex);
    // Starting from an empty state also drops the roles of the previous login.
    mState = State();
    mState.user = user;
    mState.token = std::move(token);
    mState.tokenSession = std::move(tokenSession);
    previous = std::exchange(mSlot, std::move(slot));
}

std::shared_ptr<LoginSlots::Slot> Session::slot() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSlot;
}

void Session::endConnection()
{
    // Atomic and set outside the lock, so jobs can poll connectionEnded() without waiting for the
    // mutex.
    mConnectionEnded = true;
    // Background jobs may keep the session a while longer; the connection's slot goes now.
    std::shared_ptr<LoginSlots::Slot> slot;
    std::lock_guard<std::mutex> lock(mMutex);
    slot = std::move(mSlot);
}

void Session::setSuperuser()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mState.superuser = true;
}

void Session::setWrangler()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mState.wrangler = true;
}

void Session::setChannelBinding(std::string binding)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mChannelBinding = std::move(binding);
    // A flag of its own, because an empty binding is a valid value for a plain connection.
    mHasChannelBinding = true;
}

bool Session::channelBinding(std::string* binding) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    *binding = mChannelBinding;
    return mHasChannelBinding;
}

bool Session::claimReceiverChallenge()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The exchange yields the old value, so the first call returns true and later ones false;
    // nothing resets it.
    return !std::exchange(mChallengeClaimed, true);
}

void Session::setReceiverChallenge(std::string nonce)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReceiverChallenge = std::move(nonce);
}

std::string Session::takeReceiverChallenge()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return std::exchange(mReceiverChallenge, std::string());
}

void Session::registerReceiver(std::string publicKey)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReceiverKey = std::move(publicKey);
}

std::string Session::receiverKey() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReceiverKey;
}
