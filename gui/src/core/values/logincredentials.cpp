/*
 * Holds the login values for one server and turns to PrivateString only when the clear password is
 * asked for or two protected forms differ.
 */
#include "core/values/logincredentials.h"

#include "core/values/privatestring.h"

LoginCredentials::LoginCredentials(bool tokenAuth, std::string user, std::string tokenSession, QByteArray password)
    : mTokenAuth(tokenAuth)
    , mUser(std::move(user))
    , mTokenSession(std::move(tokenSession))
    , mPassword(std::move(password))
{
}

std::string LoginCredentials::plainPassword() const
{
    return PrivateString::decrypt(mPassword);
}

bool LoginCredentials::isComplete() const
{
    // A token login needs no password, since mUser then holds the token.
    return !mUser.empty() && (mTokenAuth || !mPassword.isEmpty());
}

bool LoginCredentials::operator==(const LoginCredentials& other) const
{
    if (mTokenAuth != other.mTokenAuth || mUser != other.mUser || mTokenSession != other.mTokenSession)
        return false;
    // Identical bytes settle the comparison without involving PrivateString.
    if (mPassword == other.mPassword)
        return true;
    return PrivateString::equal(mPassword, other.mPassword);
}
