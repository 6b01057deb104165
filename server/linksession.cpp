/*
 * Judges a session by the stored record of the token it logged in with. The checks look that
 * record up anew on each call, so a deleted or expired link is noticed by the next check and not
 * only at login. claimLinkDownload() builds on downloadLinkManifest() and reports each refusal by
 * throwing.
 */
#include "server/linksession.h"

#include "server/serverstate.h"
#include "server/useraccess.h"

#include "arch/Time.h"

#include <openssl/evp.h>

namespace {

uint64_t now()
{
    return static_cast<uint64_t>(wallClockMicroseconds());
}

// Being noreturn matters to callers: they use the value they have just tested without a further
// branch.
[[noreturn]] void refuse(CommandResult result)
{
    throw CommandRefusal{std::move(result)};
}

} // namespace

std::optional<std::string> downloadLinkManifest(ServerState& server, const Session::State& state)
{
    if (state.token.empty())
        return std::nullopt;
    const std::optional<TokenRecord> token = server.tokens().find(state.token);
    // Tested before expiry, so an API token gives "no link" even when it has expired.
    if (token && token->kind == TokenKind::Api)
        return std::nullopt;
    // An empty id, unlike no value, tells callers that this was a link login whose link is gone.
    if (!token || token->expired(now()))
        return std::string();
    return token->manifestId;
}

std::string linkIdentity(const std::string& token)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The prefix is part of the digested text, so the result differs from a plain SHA-256 of the
    // token.
    const std::string text = "link:" + token;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return std::string();
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xAF becomes "af", and the 32 bytes of SHA-256 become 64
        // characters.
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

bool linkEnded(ServerState& server, const Session::State& state)
{
    if (state.token.empty())
        return false;
    const std::optional<TokenRecord> token = server.tokens().find(state.token);
    return !token || token->expired(now());
}

std::shared_ptr<SandboxResolver> claimLinkDownload(ServerState& server, const Session::State& state,
                                                   const std::string& manifestId)
{
    const std::optional<std::string> linked = downloadLinkManifest(server, state);
    // An empty id passes on purpose of the later steps: a deleted token is refused for lack of an
    // owner, an expired one by the claim, both with SharedTokenNotFound.
    if (linked && !linked->empty() && *linked != manifestId)
        refuse(CommandResult::failure("No such manifest."));
    const std::optional<TokenRecord> token = server.tokens().find(state.token);
    const std::optional<UserRecord> owner = token ? server.users().find(token->owner) : std::nullopt;
    if (!owner)
        refuse(CommandResult::failure("Token not found.", "SharedTokenNotFound"));
    std::string error;
    // Claimed only after the checks above, so a wrong manifest or a missing owner uses up no
    // download.
    switch (server.tokens().claimDownload(state.token, now(), &error)) {
    case TokenStore::Claim::Counted:
        break;
    case TokenStore::Claim::NotFound:
    case TokenStore::Claim::Expired:
        refuse(CommandResult::failure("Token not found: the link has expired.", "SharedTokenNotFound"));
    case TokenStore::Claim::LimitReached:
        refuse(CommandResult::failure("The download limit of this link has been reached."));
    case TokenStore::Claim::Failed:
        refuse(CommandResult::failure(error));
    }
    return std::make_shared<SandboxResolver>(UserAccess::forAccount(server, *owner).sandbox());
}
