#pragma once

#include <QByteArray>

#include <string>

// A link passphrase in clear for the request that sends it. However the request ends, the clear
// text and the caller's protected form are both overwritten and emptied.
class PlainLinkPassword {
public:
    explicit PlainLinkPassword(QByteArray& protectedForm);
    ~PlainLinkPassword();
    PlainLinkPassword(const PlainLinkPassword&) = delete;
    PlainLinkPassword& operator=(const PlainLinkPassword&) = delete;

    // The passphrase, or null when there is none (the command then leaves it out).
    const std::string* orNull() const { return mText.empty() ? nullptr : &mText; }

private:
    QByteArray& mProtectedForm;
    std::string mText;
};
