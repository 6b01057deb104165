/*
 * Keeps link and API tokens in a map that mirrors a private JSON file, and hands out session ids
 * for token logins from memory only. Each change works on a copy of the map under mMutex, saves
 * that copy and only then swaps it in, so a failed save leaves the tokens in memory as they were.
 * Reading the file back at construction relies on the same keys that the stored form writes.
 * Tokens, salts and session ids come from the OpenSSL random source, and its failure shows up as
 * an empty string.
 */
#include "server/tokenstore.h"

#include "server/secretfiles.h"

#include "apiclient/ApiRequest.h"
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/Logger.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <unistd.h>

namespace {

// Neither this count nor the digest length is saved with a record, so changing either one makes
// the existing passphrase digests stop matching.
constexpr int kDigestIterations = 20000;
constexpr size_t kDigestBytes = 32;
// At this cap, session() drops the entry with the smallest id, which for random ids is an
// arbitrary session rather than the oldest one.
constexpr size_t kMaxSessions = 10000;

std::string toHex(const unsigned char* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

// The salt goes in as its hex text, not decoded back to bytes, so it must be passed exactly as
// stored. The result has 64 hex digits, or is empty when the derivation fails.
std::string passwordDigest(const std::string& password, const std::string& salt)
{
    unsigned char digest[kDigestBytes];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          kDigestIterations, EVP_sha256(), sizeof digest, digest)
        != 1)
        return {};
    return toHex(digest, sizeof digest);
}

// Appends count random capital letters; false when the random source fails.
bool appendLetters(std::string& text, size_t count)
{
    // Draws 32 bytes at a time until enough are accepted. Byte 233 gives 233 % 26 = 25, a 'Z'; 234
    // would start again at 'A' and is skipped. Bytes left over once count reaches 0 are ignored.
    while (count > 0) {
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            return false;
        for (unsigned char byte : bytes) {
            // 234 = 9 * 26: larger bytes would favour the first letters.
            if (byte >= 234 || count == 0)
                continue;
            text += static_cast<char>('A' + byte % 26);
            --count;
        }
    }
    return true;
}

const char* kindName(TokenKind kind)
{
    return kind == TokenKind::Api ? "api" : "shared";
}

// The keys must match those of the stored form in writeTokenRecord; a field added on one side only
// does not survive a restart.
TokenRecord readRecord(const qv::JsonNode& node)
{
    TokenRecord r;
    node.get("token", r.token);
    node.get("owner", r.owner);
    node.get("ownerId", r.ownerId);
    node.get("description", r.description);
    node.get("passwordSalt", r.passwordSalt);
    node.get("passwordDigest", r.passwordDigest);
    node.get("webLinkId", r.webLinkId);
    node.get("manifestId", r.manifestId);
    node.get("path", r.path);
    std::string kind;
    node.get("kind", kind);
    // Any text other than "api", an empty one included, makes a shared token.
    r.kind = kind == "api" ? TokenKind::Api : TokenKind::Shared;
    node.get("creationTime", r.creationTime);
    node.get("expiryTime", r.expiryTime);
    node.get("permissions", r.permissions);
    node.get("downloadCount", r.downloadCount);
    node.get("downloadLimit", r.downloadLimit);
    node.get("userData", r.userData);
    return r;
}

} // namespace

void writeTokenRecord(JsonWriter& writer, const TokenRecord& r, TokenRecordForm form)
{
    const bool stored = form == TokenRecordForm::Stored;
    writer.StartObject();
    const std::pair<const char*, const std::string*> texts[] = {
        {"token", &r.token}, {"description", &r.description}, {"owner", &r.owner},
        {"webLinkId", &r.webLinkId}, {"manifestId", &r.manifestId}, {"path", &r.path}};
    for (const auto& [name, value] : texts) {
        writer.Key(name);
        writer.String(*value);
    }
    // The listed form gives away only whether a passphrase is needed, never its salt or digest,
    // and leaves out the owner id too.
    if (stored) {
        const std::pair<const char*, const std::string*> secrets[] = {
            {"ownerId", &r.ownerId}, {"passwordSalt", &r.passwordSalt}, {"passwordDigest", &r.passwordDigest}};
        for (const auto& [name, value] : secrets) {
            writer.Key(name);
            writer.String(*value);
        }
        writer.Key("kind");
        writer.String(kindName(r.kind));
    } else {
        writer.Key("passwordRequired");
        writer.Bool(r.passwordRequired());
    }
    writer.Key("creationTime");
    writer.Uint64(r.creationTime);
    // Link lists show "never" and "unlimited" as null; the stored form keeps numbers.
    writer.Key("expiryTime");
    if (!stored && r.expiryTime == 0)
        writer.Null();
    else
        writer.Uint64(r.expiryTime);
    writer.Key("permissions");
    writer.Uint64(r.permissions);
    writer.Key("downloadCount");
    writer.Uint(r.downloadCount);
    writer.Key("downloadLimit");
    if (!stored && r.downloadLimit == 0)
        writer.Null();
    else
        writer.Uint(r.downloadLimit);
    zx::velmorant::writeStringMap(writer, "userData", r.userData);
    writer.EndObject();
}

TokenStore::TokenStore(std::string folder) : mFolder(std::move(folder))
{
    load();
}

void TokenStore::load()
{
    const std::string path = mFolder + "/" + fileName();
    // No folder or no file yet is an ordinary start with an empty store, so it passes without a
    // warning.
    if (mFolder.empty() || ::access(path.c_str(), F_OK) != 0)
        return;
    JsonReader reader;
    const qv::JsonNode* tokens = readPrivateJson(path, reader) ? reader.root()->childByKey("tokens") : nullptr;
    if (!tokens || tokens->kind() != qv::JsonNode::Sequence) {
        LOG_WARNING("The saved tokens %s cannot be read; starting without tokens.", path.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    for (const qv::JsonNode* item : tokens->sequence()) {
        TokenRecord record = readRecord(*item);
        // Entries without a token are skipped, and a repeated token keeps the last entry. The key
        // is still intact here, because std::move by itself moves nothing before the assignment
        // runs.
        if (!record.token.empty())
            mTokens[record.token] = std::move(record);
    }
}

// Takes the map to write as an argument instead of using mTokens, so that callers can commit after
// success. They hold mMutex during the call, which keeps two saves from overlapping. error must
// not be null.
bool TokenStore::save(const std::map<std::string, TokenRecord>& tokens, std::string* error) const
{
    JsonWriter writer;
    writer.StartObject();
    writer.Key("tokens");
    writer.StartArray();
    for (const auto& [token, record] : tokens)
        writeTokenRecord(writer, record, TokenRecordForm::Stored);
    writer.EndArray();
    writer.EndObject();
    const bool saved = writePrivateJson(mFolder, fileName(), writer, error);
    if (!saved) {
        // The detailed reason goes to the log; the caller gets a general text in its place.
        LOG_ERROR("Cannot save the tokens: %s", error->c_str());
        *error = "The tokens could not be saved.";
    }
    return saved;
}

bool TokenStore::create(TokenRecord record, const std::string& password, TokenRecord* created, std::string* error)
{
    // Done before taking the lock, because the key derivation is slow on purpose and would hold up
    // every other call. An empty password adds neither salt nor digest.
    if (!password.empty()) {
        record.passwordSalt = randomHex(16);
        record.passwordDigest = record.passwordSalt.empty() ? std::string() : passwordDigest(password, record.passwordSalt);
        if (record.passwordDigest.empty()) {
            *error = "The passphrase could not be stored.";
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // The check for a duplicate and the insertion happen under one lock, so two simultaneous calls
    // cannot settle on the same token.
    do {
        record.token = makeToken();
        if (record.token.empty()) {
            *error = "No random bytes for a new token.";
            return false;
        }
    } while (mTokens.count(record.token));
    std::map<std::string, TokenRecord> changed = mTokens;
    changed[record.token] = record;
    if (!save(changed, error))
        return false;
    mTokens = std::move(changed);
    *created = std::move(record);
    return true;
}

std::optional<TokenRecord> TokenStore::find(const std::string& token) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mTokens.find(token);
    if (found == mTokens.end())
        return std::nullopt;
    // A copy, so the caller can use it without the lock; later updates do not reach it.
    return found->second;
}

std::vector<TokenRecord> TokenStore::list(TokenKind kind) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<TokenRecord> records;
    // The map is ordered by token, so the records come out in token order, not by creation time.
    for (const auto& [token, record] : mTokens) {
        if (record.kind == kind)
            records.push_back(record);
    }
    return records;
}

TokenStore::Outcome TokenStore::update(const std::string& token, const std::function<void(TokenRecord&)>& change,
                                       std::string* error)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mTokens.count(token))
        return Outcome::NotFound;
    std::map<std::string, TokenRecord> changed = mTokens;
    // The callback runs with mMutex held and must not call back into this store, or it would
    // deadlock. It should leave record.token alone: the map key does not follow it, and load()
    // files records by that field.
    change(changed[token]);
    if (!save(changed, error))
        return Outcome::Failed;
    mTokens = std::move(changed);
    return Outcome::Done;
}

TokenStore::Outcome TokenStore::remove(const std::string& token, std::string* error)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mTokens.count(token))
        return Outcome::NotFound;
    std::map<std::string, TokenRecord> changed = mTokens;
    changed.erase(token);
    if (!save(changed, error))
        return Outcome::Failed;
    mTokens = std::move(changed);
    // Runs only after the save succeeded, so a failed removal keeps the sessions too. erase()
    // returns the next valid iterator, which is why the loop header does not advance.
    for (auto it = mSessions.begin(); it != mSessions.end();)
        it = it->second == token ? mSessions.erase(it) : std::next(it);
    return Outcome::Done;
}

TokenStore::Claim TokenStore::claimDownload(const std::string& token, uint64_t nowMicroseconds, std::string* error)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mTokens.find(token);
    // An API token is reported like an unknown one; only shared tokens count downloads.
    if (found == mTokens.end() || found->second.kind != TokenKind::Shared)
        return Claim::NotFound;
    const TokenRecord& record = found->second;
    if (record.expired(nowMicroseconds))
        return Claim::Expired;
    // With a limit of 3 and a count of 2 this call passes and stores 3; the next one finds 3 >= 3
    // and is refused.
    if (record.downloadLimit != 0 && record.downloadCount >= record.downloadLimit)
        return Claim::LimitReached;
    std::map<std::string, TokenRecord> changed = mTokens;
    ++changed[token].downloadCount;
    if (!save(changed, error))
        return Claim::Failed;
    mTokens = std::move(changed);
    return Claim::Counted;
}

bool TokenStore::passwordMatches(const TokenRecord& record, const std::string& password)
{
    if (!record.passwordRequired())
        return true;
    std::string digest = passwordDigest(password, record.passwordSalt);
    // CRYPTO_memcmp needs equal lengths, so the sizes are compared first. A failed derivation
    // gives an empty digest, which cannot equal the stored one because that is known to be
    // non-empty here.
    return digest.size() == record.passwordDigest.size()
        && CRYPTO_memcmp(digest.data(), record.passwordDigest.data(), digest.size()) == 0;
}

std::string TokenStore::session(const std::string& token, const std::string& presented)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mSessions.find(presented);
    // An id that belongs to another token is not accepted; the caller gets a fresh one instead.
    if (found != mSessions.end() && found->second == token)
        return presented;
    const std::string fresh = randomHex(16);
    if (fresh.empty())
        return fresh;
    // Every login without a known session adds one; keep the table from growing without end.
    if (mSessions.size() >= kMaxSessions)
        mSessions.erase(mSessions.begin());
    mSessions[fresh] = token;
    return fresh;
}

std::string TokenStore::makeToken()
{
    std::string token;
    if (!appendLetters(token, 9))
        return {};
    token += '-';
    if (!appendLetters(token, 6))
        return {};
    token += '-';
    if (!appendLetters(token, 9))
        return {};
    return token;
}

bool TokenStore::hasTokenForm(const std::string& text)
{
    if (text.size() != 9 + 1 + 6 + 1 + 9)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Letters fill 0 to 8, 10 to 15 and 17 to 25, which leaves the dashes at 9 and 16. Only
        // the form is checked here, not whether the token exists.
        const bool dash = i == 9 || i == 16;
        if (dash ? text[i] != '-' : (text[i] < 'A' || text[i] > 'Z'))
            return false;
    }
    return true;
}

std::string TokenStore::randomHex(size_t count)
{
    std::vector<unsigned char> bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
        return {};
    return toHex(bytes.data(), count);
}
