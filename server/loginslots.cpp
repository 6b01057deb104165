/*
 * Counts live slots per login under one mutex; claim() raises a count and the Slot's destructor
 * lowers it, so this object must outlive its slots.
 */
#include "server/loginslots.h"

std::shared_ptr<LoginSlots::Slot> LoginSlots::claim(const std::string& login, size_t limit)
{
    std::lock_guard<std::mutex> lock(mMutex);
    size_t& held = mHeld[login];
    if (held >= limit) {
        // With a limit of 0, the lookup above has just created an empty entry; erasing it keeps
        // refused logins out of the map.
        if (held == 0)
            mHeld.erase(login);
        return nullptr;
    }
    ++held;
    return std::make_shared<Slot>(*this, login);
}

size_t LoginSlots::held(const std::string& login) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mHeld.find(login);
    return found == mHeld.end() ? 0 : found->second;
}

void LoginSlots::release(const std::string& login)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mHeld.find(login);
    if (found != mHeld.end() && --found->second == 0)
        mHeld.erase(found);
}
