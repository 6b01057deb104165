/*
 * Manages sync folder registrations on the server and the pairing commands for receivers and
 * registrations. The four sync folder methods name a registration by the same five strings and add
 * their own options, while the four pairing methods send a single string each. All of them finish
 * in call(), so the return value is the server's final answer and there is no request id to
 * redeem.
 */
#include "apiclient/API.h"
#include "apiclient/ApiRequest.h"
#include "apiclient/src/requestparameters.h"

#include "arch/JsonWriter.h"

namespace zx::velmorant {

namespace {

// The five strings that name a registration, always all five and in this order. Only
// "registerSyncFolder" adds the user names, so it writes its keys itself.
void writeRegistrationKey(JsonWriter& writer, const std::string& localUserId, const std::string& localPath,
                          const std::string& remoteUid, const std::string& remoteUserId, const std::string& remotePath)
{
    // All five arguments are plain strings, so a swapped pair compiles and simply names a
    // different registration. Callers keep the order local user id, local path, remote uid, remote
    // user id, remote path.
    writeParameter(writer, "localUserId", localUserId);
    writeParameter(writer, "localPath", localPath);
    writeParameter(writer, "remoteUid", remoteUid);
    writeParameter(writer, "remoteUserId", remoteUserId);
    writeParameter(writer, "remotePath", remotePath);
}

} // namespace

// Sync folders

bool API::validateSyncFolder(const std::string& localUserId, const std::string& localPath,
                             const std::string& remoteUid, const std::string& remoteUserId,
                             const std::string& remotePath, const bool* pull, const bool* sync,
                             const bool* checkUserWatch, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "validateSyncFolder", mCompress);
    // Written before the options, inside the "parameters" object that beginRequest() left open.
    writeRegistrationKey(writer, localUserId, localPath, remoteUid, remoteUserId, remotePath);
    // The three options are pointers so that a given false differs from null, which means that the
    // caller has no value to send.
    writeOptionalParameter(writer, "pull", pull);
    writeOptionalParameter(writer, "sync", sync);
    writeOptionalParameter(writer, "checkUserWatch", checkUserWatch);
    return call(finishRequest(writer), response);
}

// Eight string parameters stand in a row here, with each user name directly after its user id, so
// the argument order differs from that of the other sync folder methods.
bool API::registerSyncFolder(const std::string& localUserId, const std::string& localUser,
                             const std::string& localPath, const std::string& remoteUid,
                             const std::string& remoteUserId, const std::string& remoteUser,
                             const std::string& remotePath, const std::string& description, uint64_t expiryTime,
                             const bool* pull, const bool* sync, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "registerSyncFolder", mCompress);
    writeParameter(writer, "localUserId", localUserId);
    writeParameter(writer, "localUser", localUser);
    writeParameter(writer, "localPath", localPath);
    writeParameter(writer, "remoteUid", remoteUid);
    writeParameter(writer, "remoteUserId", remoteUserId);
    writeParameter(writer, "remoteUser", remoteUser);
    writeParameter(writer, "remotePath", remotePath);
    // The description and expiry time are required here and are sent even when empty or 0;
    // updateSyncFolder() takes both as optional pointers.
    writeParameter(writer, "description", description);
    writeParameter(writer, "expiryTime", expiryTime);
    writeOptionalParameter(writer, "pull", pull);
    writeOptionalParameter(writer, "sync", sync);
    return call(finishRequest(writer), response);
}

bool API::updateSyncFolder(const std::string& localUserId, const std::string& localPath, const std::string& remoteUid,
                           const std::string& remoteUserId, const std::string& remotePath, const bool* pull,
                           const bool* sync, const int32_t* newDirection, const std::string* newDescription,
                           const uint64_t* newExpiryTime, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "updateSyncFolder", mCompress);
    // These strings only select the registration. None of them can be changed by this command; new
    // values travel under the separate keys that begin with "new".
    writeRegistrationKey(writer, localUserId, localPath, remoteUid, remoteUserId, remotePath);
    writeOptionalParameter(writer, "pull", pull);
    writeOptionalParameter(writer, "sync", sync);
    // A null pointer means no new value, whereas a pointer to 0 or to an empty string is a value
    // in its own right.
    writeOptionalParameter(writer, "newDirection", newDirection);
    writeOptionalParameter(writer, "newDescription", newDescription);
    writeOptionalParameter(writer, "newExpiryTime", newExpiryTime);
    return call(finishRequest(writer), response);
}

// Takes `sync` but no `pull`, unlike the other three sync folder methods, so an argument list
// copied from one of them does not fit.
bool API::unregisterSyncFolder(const std::string& localUserId, const std::string& localPath,
                               const std::string& remoteUid, const std::string& remoteUserId,
                               const std::string& remotePath, const bool* sync, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "unregisterSyncFolder", mCompress);
    writeRegistrationKey(writer, localUserId, localPath, remoteUid, remoteUserId, remotePath);
    writeOptionalParameter(writer, "sync", sync);
    return call(finishRequest(writer), response);
}

// Pairing

bool API::sendAuthorizeReverseReceiver(const std::string& receiverPublicKey, APIResponse* response)
{
    // The part before the dot belongs to the command name, which is passed on as one string.
    return call(requestWithString("send.authorizeReverseReceiver", "receiverPublicKey", receiverPublicKey, mCompress),
                response);
}

// Takes the same "receiverPublicKey" parameter as the authorize command, so the receiver is
// identified by its key alone.
bool API::sendRevokeReverseReceiver(const std::string& receiverPublicKey, APIResponse* response)
{
    return call(requestWithString("send.revokeReverseReceiver", "receiverPublicKey", receiverPublicKey, mCompress),
                response);
}

// Registrations are added and removed by "address", not by a public key as in the two commands
// above.
bool API::recvAddRegistration(const std::string& address, APIResponse* response)
{
    return call(requestWithString("recv.addRegistration", "address", address, mCompress), response);
}

bool API::recvRemoveRegistration(const std::string& address, APIResponse* response)
{
    // A refusal comes back as false with the server's message in `response`; a broken connection
    // throws instead.
    return call(requestWithString("recv.removeRegistration", "address", address, mCompress), response);
}

} // namespace zx::velmorant
