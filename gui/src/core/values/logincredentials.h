#pragma once

#include <QByteArray>
#include <QMetaType>

#include <string>

// How to log in to one server. The password exists only in protected form; worker threads take
// copies of this value. The editor and the store assign the fields directly.
class LoginCredentials {
public:
    LoginCredentials() = default;
    LoginCredentials(bool tokenAuth, std::string user, std::string tokenSession, QByteArray password);

    bool tokenAuth() const { return mTokenAuth; }
    const std::string& user() const { return mUser; }
    const std::string& tokenSession() const { return mTokenSession; }
    const QByteArray& password() const { return mPassword; }

    // The password in clear; the caller wipes it (qv::secureWipeString) after use.
    std::string plainPassword() const;

    // A user name and either a token login or a password.
    bool isComplete() const;

    // Protected passwords are compared by what they protect.
    bool operator==(const LoginCredentials& other) const;
    bool operator!=(const LoginCredentials& other) const { return !(*this == other); }

    bool mTokenAuth = false;
    std::string mUser;         // in a token login, the token itself
    std::string mTokenSession;
    QByteArray mPassword;      // protected form (PrivateString)
};

Q_DECLARE_METATYPE(LoginCredentials)
