#pragma once

#include "arch/Secret.h"
#include "core/values/logincredentials.h"

#include <string>

// The decrypted password of a login, wiped however the step that needs it ends (an APIError
// included).
class PlainPassword {
public:
    explicit PlainPassword(const LoginCredentials& credentials) : mText(credentials.plainPassword()) {}
    ~PlainPassword() { qv::secureWipeString(mText); }
    PlainPassword(const PlainPassword&) = delete;
    PlainPassword& operator=(const PlainPassword&) = delete;

    const std::string& text() const { return mText; }
    // A token login sends its password only when it has one.
    const std::string* ifAny() const { return mText.empty() ? nullptr : &mText; }

private:
    std::string mText;
};
