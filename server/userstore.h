#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// Bit of "permissions" that lets a user take the wrangler role.
constexpr uint64_t kWranglerPermission = uint64_t(1) << 60;
// Bit of "permissions" that lets a user pair servers: authorise a receiver's key to register
// here, and have this server register with another one.
constexpr uint64_t kPairPermission = uint64_t(1) << 58;

struct UserRecord {
    std::string name;
    std::string userId;
    bool superuser = false;  // may take the superuser role after logging in
    bool wrangler = false;   // may take the wrangler role (sets kWranglerPermission)
    bool sandboxed = true;
    uint64_t permissions = 0;
};

// The users this instance knows, with their passwords. Filled at start-up, read-only afterwards,
// so lookups need no lock.
class UserStore {
public:
    // Adds or replaces a user; the password is kept only as its SHA-256 digest.
    void addUser(const UserRecord& user, const std::string& password);

    // The user when name and password match. The comparison takes the same time whatever the
    // password is, so timing tells nothing about how much of it was right.
    std::optional<UserRecord> authenticate(const std::string& name, const std::string& password) const;

    std::optional<UserRecord> find(const std::string& name) const;
    size_t size() const { return mUsers.size(); }

private:
    struct Entry {
        UserRecord user;
        std::string passwordDigest;
    };
    std::map<std::string, Entry> mUsers;
};
