// Download links (shared tokens), upload links (API tokens) and logins with them. Tokens are
// credentials: no line of this file logs one.

#include "server/commands/tokencommands.h"

#include "server/commands/allcommands.h"

#include "server/commandcontext.h"
#include "server/commandparameters.h"
#include "server/commandregistry.h"
#include "server/jsonsecrets.h"
#include "server/serverstate.h"
#include "server/session.h"
#include "server/transfer/transfercaller.h"
#include "server/transfer/transfermanager.h"
#include "server/useraccess.h"

#include "arch/JsonWriter.h"
#include "arch/Logger.h"
#include "arch/Secret.h"
#include "arch/Time.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Creates, lists, changes and deletes download and upload links, and logs sessions in with them.
// The management commands call linkManager first, which throws unless the session belongs to an
// account, and those that take a token then pass it through visibleToken, which hides other users'
// links. Both kinds of link share one store and mostly the same handlers, told apart by TokenKind.
// A link login borrows its owner's user record, stripped of roles and cut down to the link's own
// permissions.
const char kTokenNotFound[] = "Token not found.";
const char kTokenNotFoundType[] = "SharedTokenNotFound";
// What every shared folder grants when its creator names nothing: listing.
constexpr uint64_t kDefaultFolderPermissions = 0x20000006;

// The passphrase of a request, read once and then wiped from the request. Read it last: after a
// parameter error nothing is read, so a refusal by check() leaves no passphrase behind.
std::string takePassword(CommandContext& context, CommandParameters& parameters)
{
    // A missing passphrase becomes an empty string. The returned copy belongs to the caller, who
    // has to wipe it on its own way out.
    std::string password = parameters.optionalString("password").value_or("");
    if (const qv::JsonNode* node = context.parameters().childByKey("password"))
        wipeJsonStrings(*node);
    return password;
}

// Microseconds, the unit of creationTime and expiryTime.
uint64_t now()
{
    return static_cast<uint64_t>(wallClockMicroseconds());
}

CommandResult tokenNotFound()
{
    return CommandResult::failure(kTokenNotFound, kTokenNotFoundType);
}

// The error text is used only for Failed; a missing token gets the same reply as one the caller
// may not see.
CommandResult outcomeResult(TokenStore::Outcome outcome, const std::string& error)
{
    switch (outcome) {
    case TokenStore::Outcome::Done:
        return CommandResult::ok();
    case TokenStore::Outcome::NotFound:
        return tokenNotFound();
    case TokenStore::Outcome::Failed:
        break;
    }
    return CommandResult::failure(error);
}

// The account behind a command; refuses the command without one, and for token logins, which
// manage no links.
Session::State linkManager(CommandContext& context)
{
    // A snapshot of the session. The refusals are thrown, so a handler that calls this for the
    // check alone can ignore the return value, and may rely on state.user being set afterwards.
    Session::State state = context.session().state();
    if (!state.user)
        throw CommandRefusal{CommandResult::failure("Please log in first.", "InsufficientPermissions")};
    if (!state.token.empty())
        throw CommandRefusal{
            CommandResult::failure("Links cannot be managed with a link login.", "InsufficientPermissions")};
    return state;
}

// These are roles the session has taken. A user who may become superuser or wrangler but has not
// done so sees only their own links.
bool seesAllTokens(const Session::State& state)
{
    return state.superuser || state.wrangler;
}

// The token, when it is of this kind and the session may see it.
std::optional<TokenRecord> visibleToken(CommandContext& context, const std::string& token, std::optional<TokenKind> kind)
{
    // An unknown token, one of another kind and one of another owner all give the same empty
    // answer, so a caller cannot learn that a foreign link exists. Without a kind, both kinds
    // match. The owner check dereferences state.user, so linkManager must have run before.
    const Session::State state = context.session().state();
    std::optional<TokenRecord> record = context.server().tokens().find(token);
    if (!record || (kind && record->kind != *kind))
        return std::nullopt;
    if (!seesAllTokens(state) && record->ownerId != state.user->userId)
        return std::nullopt;
    return record;
}

uint64_t expiryFrom(uint64_t creationTime, uint64_t seconds)
{
    // Zero seconds gives 0 instead of the creation time, which keeps "no limit" apart from a limit
    // that ends at once. Otherwise seconds become microseconds: 60 adds 60000000. Even UINT32_MAX
    // seconds adds only about 4.3e15, far within 64 bits.
    return seconds == 0 ? 0 : creationTime + seconds * 1000000u;
}

CommandResult created(const TokenRecord& record)
{
    // The lambda holds copies of both values because the record is a local of createToken and is
    // gone once the result has been returned.
    return CommandResult::ok([token = record.token, expiry = record.expiryTime](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("token");
        writer.String(token);
        writer.Key("expiryTime");
        writer.Uint64(expiry);
        writer.EndObject();
    });
}

CommandResult createToken(CommandContext& context, TokenRecord record, uint64_t timeLimitSeconds, std::string password)
{
    const Session::State state = context.session().state();
    // Owner and times are set here, over whatever the caller left in the record. The expiry is
    // derived from the same creation time that is stored, so a later change of the limit counts
    // from the same moment.
    record.owner = state.user->name;
    record.ownerId = state.user->userId;
    record.creationTime = now();
    record.expiryTime = expiryFrom(record.creationTime, timeLimitSeconds);
    // Filled in by the store and used from here on, since record has been moved away by then.
    TokenRecord stored;
    std::string error;
    const bool made = context.server().tokens().create(std::move(record), password, &stored, &error);
    // Wiped before the outcome is looked at, so success and failure are both covered.
    qv::secureWipeString(password);
    if (!made)
        return CommandResult::failure(error);
    LOG_INFO("%s link created by \"%s\"", stored.kind == TokenKind::Api ? "Upload" : "Download", stored.owner.c_str());
    return created(stored);
}

CommandResult sendCreateSharedToken(CommandContext& context)
{
    linkManager(context);
    const TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    TokenRecord record;
    record.kind = TokenKind::Shared;
    record.manifestId = parameters.requiredString("manifestId");
    // A missing limit becomes 0, which logInWithToken treats as unlimited.
    record.downloadLimit = static_cast<uint32_t>(parameters.optionalUnsigned("downloadLimit", UINT32_MAX).value_or(0));
    const uint64_t timeLimit = parameters.optionalUnsigned("timeLimitSeconds", UINT32_MAX).value_or(0);
    record.description = parameters.optionalString("description").value_or("");
    std::string password = takePassword(context, parameters);
    parameters.check();
    // A link hands out the manifest to anyone holding it: only a manifest its creator may use.
    const std::shared_ptr<const Manifest> manifest = caller.manager().manifest(record.manifestId);
    // A manifest that does not exist and one the caller may not use get the same reply. The
    // passphrase has already been read at this point, so this return has to wipe it.
    if (!manifest || !caller.mayUse(manifest->owner, manifest->linkToken)) {
        qv::secureWipeString(password);
        return CommandResult::failure("No such manifest.");
    }
    // Fixed for download links; unlike createAPIToken, nothing in the request can widen them.
    record.permissions = kDownloadPermissions;
    CommandResult result = createToken(context, std::move(record), timeLimit, std::move(password));
    // Done only once the link is stored, so a failed creation leaves the manifest as it was. The
    // shared pointer keeps the manifest alive until then.
    if (result.success)
        caller.manager().keepForLink(*manifest);
    return result;
}

CommandResult createAPIToken(CommandContext& context)
{
    const Session::State state = linkManager(context);
    CommandParameters parameters(context.parameters());
    TokenRecord record;
    record.kind = TokenKind::Api;
    const std::optional<std::string> path = parameters.optionalString("path");
    const uint64_t timeLimit = parameters.optionalUnsigned("timeLimitSeconds", UINT32_MAX).value_or(0);
    record.description = parameters.optionalString("description").value_or("");
    // A link never lets its holder act for other users.
    record.permissions = parameters.optionalUnsigned("permissions").value_or(kDefaultFolderPermissions)
        & ~kWranglerPermission;
    std::string password = takePassword(context, parameters);
    parameters.check();
    // The path is read as optional and its absence is refused here by hand, after the passphrase
    // was taken, hence the wipe.
    if (!path) {
        qv::secureWipeString(password);
        return CommandResult::failure("A shared folder needs a path.");
    }
    const UserAccess access = UserAccess::forSession(context.server(), state);
    const SandboxResult folder = access.sandbox().resolveForReading(*path, true);
    struct stat info {};
    // The order matters: folder.path is used only when the sandbox accepted the path. With
    // AT_SYMLINK_NOFOLLOW, a symbolic link as the last component is not a directory and is
    // refused.
    if (!folder.ok || ::fstatat(folder.path.folderFd(), folder.path.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISDIR(info.st_mode)) {
        qv::secureWipeString(password);
        // A refusal by the sandbox keeps its own message and type; any failure after it is
        // reported as "not a directory".
        return folder.ok ? CommandResult::failure(fileErrorMessage(ENOTDIR, *path))
                         : CommandResult::failure(folder.message, folder.errorType);
    }
    // The link keeps the path as the sandbox resolved it, not the text of the request.
    record.path = folder.path.wirePath;
    return createToken(context, std::move(record), timeLimit, std::move(password));
}

CommandResult listTokens(CommandContext& context, TokenKind kind)
{
    const Session::State state = linkManager(context);
    std::vector<TokenRecord> records = context.server().tokens().list(kind);
    // Filtered before the result is built, since the lambda below writes out whatever records it
    // was given.
    if (!seesAllTokens(state))
        std::erase_if(records, [&](const TokenRecord& r) { return r.ownerId != state.user->userId; });
    return CommandResult::ok([records = std::move(records)](JsonWriter& writer) {
        writer.StartArray();
        for (const TokenRecord& record : records)
            writeTokenRecord(writer, record, TokenRecordForm::Listed);
        writer.EndArray();
    });
}

CommandResult deleteToken(CommandContext& context, TokenKind kind)
{
    linkManager(context);
    CommandParameters parameters(context.parameters());
    const std::string token = parameters.requiredString("token");
    parameters.check();
    // A copy taken before the removal: its manifestId is still needed once the store has dropped
    // the token.
    const std::optional<TokenRecord> record = visibleToken(context, token, kind);
    if (!record)
        return tokenNotFound();
    std::string error;
    const TokenStore::Outcome outcome = context.server().tokens().remove(token, &error);
    TransferManager* transfers = context.server().transfers();
    // Only a download link has a manifest to report, and only a removal that took place is
    // reported. The transfer manager may be null.
    if (outcome == TokenStore::Outcome::Done && kind == TokenKind::Shared && transfers)
        transfers->linkDeleted(record->manifestId);
    return outcomeResult(outcome, error);
}

// Makes no check of who is asking, so callers have to pass the token through visibleToken first.
CommandResult changeToken(CommandContext& context, const std::string& token,
                          const std::function<void(TokenRecord&)>& change)
{
    std::string error;
    const TokenStore::Outcome outcome = context.server().tokens().update(token, change, &error);
    return outcomeResult(outcome, error);
}

CommandResult updateToken(CommandContext& context, TokenKind kind)
{
    linkManager(context);
    CommandParameters parameters(context.parameters());
    const std::string token = parameters.requiredString("token");
    // Missing and zero differ: without the field the expiry stays as it is, while 0 sets
    // expiryTime to 0.
    const std::optional<uint64_t> seconds = parameters.optionalUnsigned("timeLimitSeconds", UINT32_MAX);
    const std::optional<std::string> description = parameters.optionalString("description");
    parameters.check();
    const std::optional<TokenRecord> found = visibleToken(context, token, kind);
    if (!found)
        return tokenNotFound();
    // An expired link stays expired: a new time limit would hand its old holders access again.
    if (seconds && found->expired(now()))
        return CommandResult::failure("The link has expired; its time limit can no longer be changed.");
    // The time limit counts from the link's creation, as the links page computes it.
    return changeToken(context, token, [&](TokenRecord& record) {
        // Checked again on the record being changed, as the link may have run out since it was
        // looked up; its expiry then stays, while a new description is still applied. For a link
        // created an hour ago, a limit of 7200 leaves one more hour, not two.
        if (seconds && !record.expired(now()))
            record.expiryTime = expiryFrom(record.creationTime, *seconds);
        if (description)
            record.description = *description;
    });
}

CommandResult sendMintWebLink(CommandContext& context)
{
    linkManager(context);
    CommandParameters parameters(context.parameters());
    const std::string token = parameters.requiredString("token");
    parameters.check();
    const std::optional<TokenRecord> record = visibleToken(context, token, TokenKind::Shared);
    if (!record)
        return tokenNotFound();
    // An id minted earlier is used again, so repeated calls return the same one and web links
    // already handed out keep their id. An empty string from randomHex means that no id could be
    // made.
    std::string webLinkId = record->webLinkId.empty() ? TokenStore::randomHex(12) : record->webLinkId;
    if (webLinkId.empty())
        return CommandResult::failure("No random bytes for a web link.");
    // The id is stored before it is returned; if the store fails, the caller gets the error and no
    // id.
    CommandResult result = changeToken(context, token, [&](TokenRecord& r) { r.webLinkId = webLinkId; });
    if (!result.success)
        return result;
    return CommandResult::ok([webLinkId](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("webLinkId");
        writer.String(webLinkId);
        writer.EndObject();
    });
}

CommandResult sendUpdateObjectUserData(CommandContext& context)
{
    linkManager(context);
    CommandParameters parameters(context.parameters());
    const std::string id = parameters.requiredString("id");
    const std::string key = parameters.requiredString("key");
    const std::optional<std::string> value = parameters.optionalString("value");
    parameters.check();
    // No kind is given, so the id may name a download or an upload link.
    if (!visibleToken(context, id, std::nullopt))
        return CommandResult::failure("No transfer or link has this id.");
    return changeToken(context, id, [&](TokenRecord& record) {
        // Leaving out the value removes the key, whereas an empty string is stored as a value.
        // Removing a key that is not there changes nothing and still succeeds.
        if (value)
            record.userData[key] = *value;
        else
            record.userData.erase(key);
    });
}

} // namespace

// Reached from authAsync, so the session need not be logged in yet. The steps run from throttle to
// token, expiry, download limit, passphrase, owner and slot, and the session changes only after
// all of them have passed.
CommandResult logInWithToken(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string token = parameters.requiredString("token");
    const std::string presentedSession = parameters.optionalString("tokenSession").value_or("");
    std::string password = takePassword(context, parameters);
    parameters.check();
    ServerState& server = context.server();
    const std::string& address = context.session().clientAddress();
    // Passphrase guessing is slowed down per connection, and per link.
    const std::string connectionKey = "connection:" + std::to_string(context.session().connectionId());
    // The token is text chosen by the client, so at most 256 characters of it go into the
    // throttle's key.
    const std::string linkKey = "link:" + token.substr(0, 256);
    LoginThrottle& throttle = server.loginThrottle();
    // Either wait is enough to refuse. This comes before the lookup and the passphrase check, so
    // an attempt made during the wait learns nothing about the link, not even with the right
    // passphrase.
    if (throttle.waitFor(connectionKey).count() > 0 || throttle.waitFor(linkKey).count() > 0) {
        qv::secureWipeString(password);
        return CommandResult::failure("Too many failed logins; try again shortly.", "AuthenticationFailed");
    }
    const std::optional<TokenRecord> record = server.tokens().find(token);
    // Compared this early so that the passphrase can be wiped before the many returns below. The
    // result is held until expiry and download limit have been checked.
    const bool opens = record && TokenStore::passwordMatches(*record, password);
    qv::secureWipeString(password);
    if (!record) {
        // Counted against the connection alone, as there is no link whose passphrase was guessed.
        throttle.failed(connectionKey, LoginThrottle::kPerConnection);
        if (server.peerWarnings().allow(address))
            LOG_WARNING("Link login with an unknown token from %s", address.c_str());
        return tokenNotFound();
    }
    if (record->expired(now()))
        return CommandResult::failure("Token not found: the link has expired.", kTokenNotFoundType);
    // A limit of 0 means none. With a limit of 3, a count of 2 still gets in and a count of 3 is
    // refused. Like an expired link, this is not counted as a failed login.
    if (record->kind == TokenKind::Shared && record->downloadLimit != 0 && record->downloadCount >= record->downloadLimit)
        return CommandResult::failure("The download limit of this link has been reached.");
    if (!opens) {
        // Counted twice: by connection, and by link so that guesses at one link spread over many
        // connections still add up.
        throttle.failed(connectionKey, LoginThrottle::kPerConnection);
        throttle.failed(linkKey, LoginThrottle::kPerName, LoginThrottle::Kind::Known);
        if (server.peerWarnings().allow(address))
            LOG_WARNING("Link login of \"%s\" with a wrong passphrase from %s", record->owner.c_str(), address.c_str());
        return CommandResult::failure("Invalid passphrase for this link.", "AuthenticationFailed");
    }
    // A link depends on its owner's account: once that is gone, the reply is the same as for an
    // unknown token.
    const std::optional<UserRecord> owner = server.users().find(record->owner);
    if (!owner)
        return tokenNotFound();
    // Works on a copy, so the owner's own record keeps its rights. With superuser cleared and the
    // wrangler bit masked out, the superuser and wrangler commands find nothing in this record to
    // grant a role by. The permissions are replaced, not merged: the link gives what it was
    // created with, whatever the owner may do.
    UserRecord user = *owner;
    user.superuser = false;
    user.wrangler = false;
    user.sandboxed = true;
    user.permissions = record->permissions & ~kWranglerPermission;
    throttle.succeeded(connectionKey);
    throttle.succeeded(linkKey);
    // Slots are counted per link here, not per owner. The claim comes before the session is
    // touched, so a refusal leaves it as it was.
    std::shared_ptr<LoginSlots::Slot> slot = server.claimLinkSlot(context.session(), token);
    if (!slot)
        return CommandResult::failure("Too many connections are logged in with this link; close some first.");
    // The session gets the value the store returns, not the client's tokenSession directly.
    const std::string tokenSession = server.tokens().session(token, presentedSession);
    context.session().logInWithToken(user, token, tokenSession, std::move(slot));
    LOG_INFO("Link login of \"%s\" from %s", record->owner.c_str(), address.c_str());
    return CommandResult::ok();
}

// The lambdas bind the kind, so a download-link command cannot touch an upload link, nor the other
// way round; send.updateObjectUserData alone accepts both. LoggedIn is the only access level asked
// for here; turning away link logins is left to linkManager inside the handlers.
void registerTokenCommands(CommandRegistry& registry)
{
    registry.add({"send.createSharedToken", CommandAccess::LoggedIn, false, sendCreateSharedToken});
    registry.add({"send.getSharedTokens", CommandAccess::LoggedIn, false,
                  [](CommandContext& c) { return listTokens(c, TokenKind::Shared); }});
    registry.add({"send.deleteSharedToken", CommandAccess::LoggedIn, false,
                  [](CommandContext& c) { return deleteToken(c, TokenKind::Shared); }});
    registry.add({"send.updateSharedToken", CommandAccess::LoggedIn, false,
                  [](CommandContext& c) { return updateToken(c, TokenKind::Shared); }});
    registry.add({"send.mintWebLink", CommandAccess::LoggedIn, false, sendMintWebLink});
    registry.add({"send.updateObjectUserData", CommandAccess::LoggedIn, false, sendUpdateObjectUserData});
    registry.add({"createAPIToken", CommandAccess::LoggedIn, false, createAPIToken});
    registry.add({"getAPITokens", CommandAccess::LoggedIn, false,
                  [](CommandContext& c) { return listTokens(c, TokenKind::Api); }});
    registry.add({"deleteAPIToken", CommandAccess::LoggedIn, false,
                  [](CommandContext& c) { return deleteToken(c, TokenKind::Api); }});
    registry.add({"updateAPIToken", CommandAccess::LoggedIn, false,
                  [](CommandContext& c) { return updateToken(c, TokenKind::Api); }});
}
