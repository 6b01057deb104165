#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class JsonWriter;

// A download link is a shared token over a manifest; an upload link (shared folder) is an API
// token over a path with a permission mask.
enum class TokenKind { Shared, Api };

struct TokenRecord {
    std::string token;
    TokenKind kind = TokenKind::Shared;
    std::string owner;   // user name
    std::string ownerId; // user id
    std::string description;
    uint64_t creationTime = 0; // microseconds since the epoch
    uint64_t expiryTime = 0;   // microseconds since the epoch, 0 for never
    uint64_t permissions = 0;
    uint32_t downloadCount = 0;
    uint32_t downloadLimit = 0; // 0 for unlimited
    std::string passwordSalt;   // hex; both empty when the link has no passphrase
    std::string passwordDigest; // hex PBKDF2-SHA256
    std::string webLinkId;
    std::string manifestId; // shared tokens
    std::string path;       // API tokens: the shared folder, as a wire path of the owner
    std::map<std::string, std::string> userData;

    bool passwordRequired() const { return !passwordDigest.empty(); }
    bool expired(uint64_t nowMicroseconds) const { return expiryTime != 0 && nowMicroseconds >= expiryTime; }
};

// Stored: everything the token file keeps (owner id, kind, passphrase salt and digest). Listed:
// what link lists show, with "passwordRequired" in place of the passphrase digest.
enum class TokenRecordForm { Stored, Listed };
void writeTokenRecord(JsonWriter& writer, const TokenRecord& record, TokenRecordForm form);

// The shared and API tokens of this server, kept in a 0600 file of the durable-state folder and
// replaced atomically on every change. Tokens are credentials: nothing here logs one.
class TokenStore {
public:
    enum class Outcome { Done, NotFound, Failed };
    enum class Claim { Counted, NotFound, Expired, LimitReached, Failed };

    explicit TokenStore(std::string folder);

    // Stores record under a fresh token (made from the system's secure random source), with the
    // passphrase kept only as a salted digest. *created receives the stored record.
    bool create(TokenRecord record, const std::string& password, TokenRecord* created, std::string* error);

    std::optional<TokenRecord> find(const std::string& token) const;
    std::vector<TokenRecord> list(TokenKind kind) const;
    Outcome update(const std::string& token, const std::function<void(TokenRecord&)>& change, std::string* error);
    Outcome remove(const std::string& token, std::string* error);
    // Counts one download of a download link, unless it has expired or reached its limit; the
    // check and the count are one step, so two downloads cannot both take the last one.
    Claim claimDownload(const std::string& token, uint64_t nowMicroseconds, std::string* error);

    // Whether password opens the record (constant time in the digest comparison).
    static bool passwordMatches(const TokenRecord& record, const std::string& password);

    // Session ids of token logins: a login that presents one of its token's sessions keeps it, any
    // other gets a new one. Sessions live as long as the process.
    std::string session(const std::string& token, const std::string& presented);

    // Three groups of capital letters, 9, 6 and 9 long, joined by '-'; empty when the random
    // source fails.
    static std::string makeToken();
    // Whether text has the form makeToken gives.
    static bool hasTokenForm(const std::string& text);
    // Lower-case hex of count random bytes; empty when the random source fails.
    static std::string randomHex(size_t count);

    static std::string fileName() { return "tokens.json"; }

private:
    void load();
    bool save(const std::map<std::string, TokenRecord>& tokens, std::string* error) const;

    const std::string mFolder;
    mutable std::mutex mMutex;
    std::map<std::string, TokenRecord> mTokens;
    std::map<std::string, std::string> mSessions; // session id -> token
};
