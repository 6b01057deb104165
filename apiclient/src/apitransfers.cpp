/*
 * Turns calls about destinations, manifests, transfers and the event log into JSON requests and
 * sends them. Synchronous commands go through call(), while those with an Async name go through
 * callAsync(), which also takes a requestId reference for the caller. One manifest query uses
 * exchange() instead, so that it can pass the reply text to its own reader and give paths to a
 * callback. Creating a manifest from plain strings first compares the destinations and may return
 * false without sending anything.
 */
#include "apiclient/API.h"
#include "apiclient/ApiRequest.h"
#include "apiclient/RemotePath.h"
#include "apiclient/src/manifestpathsreader.h"
#include "apiclient/src/requestparameters.h"

#include "arch/JsonWriter.h"

#include <set>

namespace zx::velmorant {

namespace {

// The server reads destination paths with its own grammar, so "C:\a" and "C:/a" are one
// destination there and one of the two files would be silently lost. Returns the first such
// destination in generic form, empty when there is none.
std::string sharedDestination(const std::map<std::string, std::string>& fileMappings)
{
    // The set holds generic forms, because the map already keeps its raw keys apart. With the keys
    // "C:/a" and "C:\a" the map yields "C:/a" first, as '/' sorts before '\'. The second key then
    // has the same generic form, its insert fails, and "C:/a" is returned.
    std::set<std::string> seen;
    for (const auto& mapping : fileMappings) {
        std::string generic = RemotePath(mapping.first).genericString();
        // insert gets a copy, so generic is still whole when it has to be returned.
        if (!seen.insert(generic).second)
            return generic;
    }
    return std::string();
}

// Puts a refusal decided on the client into the same structure as a server reply. The response is
// reset before the message is set, so nothing from an earlier call stays in it. With a null
// response the text is dropped, and the false returned by the calling method is the sole sign of
// the refusal.
void refuseLocally(APIResponse* response, std::string message)
{
    if (!response)
        return;
    *response = APIResponse();
    response->message = std::move(message);
}

// Keeps the parameter name in one place for the commands, synchronous or not, that carry just a
// transfer id. The send or recv side is chosen by the prefix in command.
std::string transferIdRequest(const char* command, const TransferId& transferId, bool compress)
{
    return requestWithString(command, "transferId", transferId, compress);
}

} // namespace

// Destinations

bool API::sendCreateDestination(const std::string& destinationAddress, const SendRate* sendRateMax,
                                const uint16_t* destinationPort, const bool* authenticateDestination,
                                const std::string* destinationPublicKey, const bool* exclusive, const bool* permanent,
                                APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "send.createDestination", mCompress);
    writeParameter(writer, "destinationAddress", destinationAddress);
    writeOptionalParameter(writer, "sendRateMax", sendRateMax);
    writeOptionalParameter(writer, "destinationPort", destinationPort);
    // A bool pointer has three states: null, false and true. Pass the pointer itself on; testing
    // the value it points to would merge "not given" with false.
    writeOptionalParameter(writer, "authenticateDestination", authenticateDestination);
    writeOptionalParameter(writer, "destinationPublicKey", destinationPublicKey);
    writeOptionalParameter(writer, "exclusive", exclusive);
    writeOptionalParameter(writer, "permanent", permanent);
    return call(finishRequest(writer), response);
}

bool API::sendGetDestination(const std::string& destinationId, APIResponse* response)
{
    return call(requestWithString("send.getDestination", "destinationId", destinationId, mCompress), response);
}

bool API::sendGetDestinations(APIResponse* response)
{
    return call(requestWithoutParameters("send.getDestinations", mCompress), response);
}

// There is no response parameter, so the caller learns the outcome from the returned bool and gets
// no message text.
bool API::sendDeleteDestination(const std::string& destinationId)
{
    return call(requestWithString("send.deleteDestination", "destinationId", destinationId, mCompress));
}

bool API::sendUpdateTransferDefaults(const std::string& destinationId, const std::string* transport,
                                     APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "send.updateTransferDefaults", mCompress);
    writeParameter(writer, "destinationId", destinationId);
    writeOptionalParameter(writer, "transport", transport);
    return call(finishRequest(writer), response);
}

// Manifests

bool API::sendCreateManifestFromPaths(const std::map<std::string, std::string>& fileMappings, APIResponse* response)
{
    // The check runs before a writer exists, so a clash costs no request. The message quotes the
    // generic form, whose separators may differ from those in the key the caller wrote.
    const std::string shared = sharedDestination(fileMappings);
    if (!shared.empty()) {
        refuseLocally(response, "Two files of the manifest have the same destination: \"" + shared + "\".");
        return false;
    }
    JsonWriter writer;
    beginRequest(writer, "send.createManifest", mCompress);
    // The map goes out as the caller gave it; the generic forms served just for the comparison
    // above.
    writeStringMap(writer, "fileMappings", fileMappings);
    return call(finishRequest(writer), response);
}

// Sends the same command as sendCreateManifestFromPaths under another parameter name.
// "fileMappings" pairs text with text, while "mappings" can also carry patterns, flags, size,
// access and time for a source.
bool API::sendCreateManifest(const FileDestMappingRef& mappings, const CopyLinksFlags* symlinkOptions,
                             APIResponse* response, const uint32_t* manifestFlags)
{
    // A FileDestMapping cannot hold two destinations with one generic form (its keys compare by
    // that form), so every key written here is distinct on the server.
    JsonWriter writer;
    beginRequest(writer, "send.createManifest", mCompress);
    // writeFileDestMapping writes a value without a key, so the key has to come directly before
    // it. A null mappings gives an empty object here, not a missing parameter.
    writer.Key("mappings");
    writeFileDestMapping(writer, mappings);
    writeOptionalParameter(writer, "symlinkOptions", symlinkOptions);
    writeOptionalParameter(writer, "manifestFlags", manifestFlags);
    return call(finishRequest(writer), response);
}

bool API::sendGetManifest(const ManifestId& manifestId, APIResponse* response)
{
    return call(requestWithString("send.getManifest", "manifestId", manifestId, mCompress), response);
}

bool API::sendGetManifests(const uint32_t* limit, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "send.getManifests", mCompress);
    writeOptionalParameter(writer, "limit", limit);
    return call(finishRequest(writer), response);
}

bool API::sendGetManifestFiles(const ManifestId& manifestId, const uint64_t* limit, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "send.getManifestFiles", mCompress);
    writeParameter(writer, "manifestId", manifestId);
    writeOptionalParameter(writer, "limit", limit);
    return call(finishRequest(writer), response);
}

// Sends the same command as sendGetManifestFiles but delivers the destination paths through
// destPath. A callback that wants to keep a path must copy it: a string_view owns no text, and the
// reply held in message is gone once this method returns.
bool API::sendGetManifestFileDestPaths(const ManifestId& manifestId, const uint64_t* limit,
                                       const std::function<void(std::string_view)>& destPath, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "send.getManifestFiles", mCompress);
    writeParameter(writer, "manifestId", manifestId);
    writeOptionalParameter(writer, "limit", limit);
    std::string message = exchange(finishRequest(writer));
    // A local envelope is filled even when response is null, because the return value is taken
    // from its success member.
    APIResponse envelope;
    readManifestDestPaths(message, destPath, envelope);
    // Read before the move below, so the return value does not depend on an object that has been
    // moved from.
    const bool success = envelope.success;
    if (response)
        *response = std::move(envelope);
    return success;
}

bool API::sendDeleteManifest(const ManifestId& manifestId, APIResponse* response)
{
    return call(requestWithString("send.deleteManifest", "manifestId", manifestId, mCompress), response);
}

// The request carries the manifest id and no time limit, so a caller cannot set one through this
// method.
bool API::sendWaitForManifest(const ManifestId& manifestId, APIResponse* response)
{
    return call(requestWithString("send.waitForManifest", "manifestId", manifestId, mCompress), response);
}

// Transfers

bool API::sendCreateTransfer(const std::string& destinationId, const ManifestId& manifestId,
                             const std::string* destinationPath, const std::string* urgency,
                             const uint32_t* transferFlags, const uint32_t* checkpointFrequencySeconds,
                             const std::string* userName, const std::string* token, const std::string* password,
                             const uint64_t* fileTimeResolutionMicroseconds, const float* timeoutSeconds,
                             const std::map<std::string, std::string>* userData, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "send.createTransfer", mCompress);
    writeParameter(writer, "destinationId", destinationId);
    writeParameter(writer, "manifestId", manifestId);
    writeOptionalParameter(writer, "destinationPath", destinationPath);
    writeOptionalParameter(writer, "urgency", urgency);
    writeOptionalParameter(writer, "transferFlags", transferFlags);
    writeOptionalParameter(writer, "checkpointFrequencySeconds", checkpointFrequencySeconds);
    writeOptionalParameter(writer, "userName", userName);
    writeOptionalParameter(writer, "token", token);
    writeOptionalParameter(writer, "password", password);
    writeOptionalParameter(writer, "fileTimeResolutionMicroseconds", fileTimeResolutionMicroseconds);
    // timeoutSeconds is a float, so fractions such as 0.5 can be given, while
    // checkpointFrequencySeconds takes whole seconds.
    writeOptionalParameter(writer, "timeoutSeconds", timeoutSeconds);
    // writeStringMap takes the map itself, not a pointer, so null must be tested before the
    // dereference. An empty map passes this test and is handed on, which keeps it distinct from no
    // map.
    if (userData)
        writeStringMap(writer, "userData", *userData);
    return call(finishRequest(writer), response);
}

bool API::sendGetTransfer(TransferId transferId, const bool* getCompleteFlags, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "send.getTransfer", mCompress);
    writeParameter(writer, "transferId", transferId);
    writeOptionalParameter(writer, "getCompleteFlags", getCompleteFlags);
    return call(finishRequest(writer), response);
}

bool API::sendGetTransfers(APIResponse* response)
{
    return call(requestWithoutParameters("send.getTransfers", mCompress), response);
}

bool API::sendGetWebDownloads(APIResponse* response)
{
    return call(requestWithoutParameters("send.getWebDownloads", mCompress), response);
}

bool API::sendDeleteTransfer(TransferId transferId)
{
    return call(transferIdRequest("send.deleteTransfer", transferId, mCompress));
}

// Differs from sendDeleteTransfer in the command prefix alone. Swapping the two would still
// compile, since both take just a transfer id.
bool API::recvDeleteTransfer(TransferId transferId)
{
    return call(transferIdRequest("recv.deleteTransfer", transferId, mCompress));
}

bool API::sendFailTransfer(TransferId transferId, const std::string* message)
{
    JsonWriter writer;
    beginRequest(writer, "send.failTransfer", mCompress);
    writeParameter(writer, "transferId", transferId);
    writeOptionalParameter(writer, "message", message);
    return call(finishRequest(writer));
}

bool API::sendWaitForTransfer(TransferId transferId, APIResponse* response)
{
    return call(transferIdRequest("send.waitForTransfer", transferId, mCompress), response);
}

bool API::sendUpdateObjectUserData(const std::string& id, const std::string& key, const std::string* value,
                                   APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "send.updateObjectUserData", mCompress);
    writeParameter(writer, "id", id);
    writeParameter(writer, "key", key);
    // The pointer keeps a null value distinct from an empty text, which is a value in its own
    // right.
    writeOptionalParameter(writer, "value", value);
    return call(finishRequest(writer), response);
}

// requestId is a reference, so the caller has to supply a variable for it even when it has no use
// for the id. The response stays optional in the usual way and is passed to callAsync with it.
bool API::sendSchedulePingAsync(const std::string& destinationId, int32_t pingCount, uint64_t& requestId,
                                APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "send.schedulePingAsync", mCompress);
    writeParameter(writer, "destinationId", destinationId);
    writeParameter(writer, "pingCount", pingCount);
    return callAsync(finishRequest(writer), requestId, response);
}

// The four suspend and resume methods hand back a bool and requestId, with no response to inspect.
bool API::sendSuspendTransferAsync(TransferId transferId, uint64_t& requestId)
{
    return callAsync(transferIdRequest("send.suspendTransferAsync", transferId, mCompress), requestId);
}

bool API::recvSuspendTransferAsync(TransferId transferId, uint64_t& requestId)
{
    return callAsync(transferIdRequest("recv.suspendTransferAsync", transferId, mCompress), requestId);
}

bool API::sendResumeTransferAsync(TransferId transferId, uint64_t& requestId)
{
    return callAsync(transferIdRequest("send.resumeTransferAsync", transferId, mCompress), requestId);
}

bool API::recvResumeTransferAsync(TransferId transferId, uint64_t& requestId)
{
    return callAsync(transferIdRequest("recv.resumeTransferAsync", transferId, mCompress), requestId);
}

// The urgency is mandatory here because setting it is the whole purpose of the command. In
// sendCreateTransfer the same parameter is a pointer and may be left out.
bool API::sendSetTransferUrgencyAsync(TransferId transferId, const std::string& urgency, uint64_t& requestId)
{
    JsonWriter writer;
    beginRequest(writer, "send.setTransferUrgencyAsync", mCompress);
    writeParameter(writer, "transferId", transferId);
    writeParameter(writer, "urgency", urgency);
    return callAsync(finishRequest(writer), requestId);
}

// The rate is taken by value, so "not given" cannot be expressed, unlike the pointer in
// sendCreateDestination.
bool API::sendSetTransferSendRateMaxAsync(TransferId transferId, SendRate sendRateMax, uint64_t& requestId)
{
    JsonWriter writer;
    beginRequest(writer, "send.setTransferSendRateMaxAsync", mCompress);
    writeParameter(writer, "transferId", transferId);
    writeParameter(writer, "sendRateMax", sendRateMax);
    return callAsync(finishRequest(writer), requestId);
}

bool API::recvGetTransfersAsync(const bool* getTransferInfo, uint64_t& requestId, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "recv.getTransfersAsync", mCompress);
    writeOptionalParameter(writer, "getTransferInfo", getTransferInfo);
    return callAsync(finishRequest(writer), requestId, response);
}

// The method has no output for a port; what the caller gets is requestId and the bool from
// callAsync.
bool API::getIdleReceiverPortAsync(uint64_t& requestId)
{
    return callAsync(requestWithoutParameters("getIdleReceiverPortAsync", mCompress), requestId);
}

// Event log

bool API::getEventLog(const uint64_t* before, const uint64_t* after, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "getEventLog", mCompress);
    // Either bound, both or none may be given, and a bound of 0 is distinct from no bound. The two
    // are not compared with each other here.
    writeOptionalParameter(writer, "before", before);
    writeOptionalParameter(writer, "after", after);
    return call(finishRequest(writer), response);
}

} // namespace zx::velmorant
