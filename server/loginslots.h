#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// How many connections each login (a user, or a link) holds right now, so that no single login
// takes every connection the server has. A slot is held for as long as its Slot object lives.
class LoginSlots {
public:
    class Slot {
    public:
        Slot(LoginSlots& owner, std::string login) : mOwner(owner), mLogin(std::move(login)) {}
        ~Slot() { mOwner.release(mLogin); }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        const std::string& login() const { return mLogin; }

    private:
        LoginSlots& mOwner;
        const std::string mLogin;
    };

    // A slot for the login, or null when it already holds `limit` of them.
    std::shared_ptr<Slot> claim(const std::string& login, size_t limit);
    size_t held(const std::string& login) const;

private:
    void release(const std::string& login);

    mutable std::mutex mMutex;
    std::map<std::string, size_t> mHeld;
};
