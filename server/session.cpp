#include "server/session.h"

Session::Session(uint64_t connectionId, std::string clientAddress, bool inherited)
    : mConnectionId(connectionId), mClientAddress(std::move(clientAddress)), mInherited(inherited)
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
    return mState.user.has_value();
}

void Session::logIn(const UserRecord& user)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mState = State();
    mState.user = user;
}

void Session::logInWithToken(const UserRecord& user, std::string token, std::string tokenSession)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mState = State();
    mState.user = user;
    mState.token = std::move(token);
    mState.tokenSession = std::move(tokenSession);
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
