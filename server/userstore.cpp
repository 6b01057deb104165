/*
 * Stores users by name with a digest of their password and checks logins by digesting the offered
 * password and comparing the two.
 */
#include "server/userstore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

// Returns an empty string when the digest fails; authenticate refuses an empty digest, so such a
// failure cannot count as a match.
std::string sha256(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return std::string(reinterpret_cast<const char*>(digest), length);
}

} // namespace

void UserStore::addUser(const UserRecord& user, const std::string& password)
{
    Entry entry{user, sha256(password)};
    if (entry.user.userId.empty())
        entry.user.userId = user.name;
    // The flag and the permission bit must agree for code that looks at permissions alone.
    if (entry.user.wrangler)
        entry.user.permissions |= kWranglerPermission;
    mUsers[user.name] = std::move(entry);
}

std::optional<UserRecord> UserStore::authenticate(const std::string& name, const std::string& password) const
{
    // Digest both sides so that the comparison never depends on the lengths either.
    const std::string offered = sha256(password);
    const auto found = mUsers.find(name);
    // An unknown name gets a value of the same length, so the comparison runs for it too.
    const std::string expected = found != mUsers.end() ? found->second.passwordDigest : std::string(offered.size(), '\0');
    const bool match = !offered.empty() && offered.size() == expected.size()
        && CRYPTO_memcmp(offered.data(), expected.data(), offered.size()) == 0;
    if (found == mUsers.end() || !match)
        return std::nullopt;
    return found->second.user;
}

std::optional<UserRecord> UserStore::find(const std::string& name) const
{
    const auto found = mUsers.find(name);
    if (found == mUsers.end())
        return std::nullopt;
    return found->second.user;
}
