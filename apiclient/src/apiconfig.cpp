/*
 * Builds the commands that read and change the server's configuration: its address, routes,
 * sandbox mappings, limits and wranglers. Commands with one string or no parameter come ready from
 * a helper; the others open a request with beginRequest(), add their keys and close it with
 * finishRequest(). The text then goes to call(), whose return value is the server's verdict,
 * except in addWranglerAsync(), which goes through callAsync() and hands back a request id.
 */
#include "apiclient/API.h"
#include "apiclient/ApiRequest.h"
#include "apiclient/src/requestparameters.h"

#include "arch/JsonWriter.h"

namespace zx::velmorant {

bool API::setExternalAddress(const std::string& externalAddress, APIResponse* response)
{
    return call(requestWithString("setExternalAddress", "externalAddress", externalAddress, mCompress), response);
}

bool API::setTransportRoutes(const std::vector<TransportRoute>& routes, APIResponse* response)
{
    JsonWriter writer;
    // Leaves the "parameters" object open, so the keys written from here until finishRequest()
    // become parameters of the command.
    beginRequest(writer, "setTransportRoutes", mCompress);
    // The key comes first because writeTransportRoutes() writes only the array that belongs to it.
    writer.Key("routes");
    writeTransportRoutes(writer, routes);
    return call(finishRequest(writer), response);
}

// The routes arrive as JSON in response->returnValue; with a null response the caller learns only
// whether the command succeeded.
bool API::getTransportRoutes(APIResponse* response)
{
    return call(requestWithoutParameters("getTransportRoutes", mCompress), response);
}

bool API::setSandboxMapping(const std::string& userName, const SandboxMapping::Roots& roots, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "setSandboxMapping", mCompress);
    writeParameter(writer, "userName", userName);
    // As with the routes, the key is written here and the helper supplies its value.
    writer.Key("sandboxRoots");
    writeSandboxMapping(writer, roots);
    return call(finishRequest(writer), response);
}

bool API::getSandboxMappings(APIResponse* response)
{
    return call(requestWithoutParameters("getSandboxMappings", mCompress), response);
}

// Takes the same "userName" under which setSandboxMapping() stored the mapping.
bool API::deleteSandboxMapping(const std::string& userName, APIResponse* response)
{
    return call(requestWithString("deleteSandboxMapping", "userName", userName, mCompress), response);
}

// The pointers let a caller tell "not given" (null) from a real false or 0. Four of them are const
// bool*, and borrowOutgoing stands among the incoming settings while borrowIncoming comes last, so
// swapped arguments compile without complaint.
bool API::updateBandwidthLimits(const bool* incomingLimitActive, const float* incomingRateLimit,
                                const uint32_t* incomingMaxConnections, const bool* borrowOutgoing,
                                const bool* outgoingLimitActive, const float* outgoingRateLimit,
                                const bool* borrowIncoming, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "updateBandwidthLimits", mCompress);
    writeOptionalParameter(writer, "incomingLimitActive", incomingLimitActive);
    writeOptionalParameter(writer, "incomingRateLimit", incomingRateLimit);
    writeOptionalParameter(writer, "incomingMaxConnections", incomingMaxConnections);
    writeOptionalParameter(writer, "borrowOutgoing", borrowOutgoing);
    writeOptionalParameter(writer, "outgoingLimitActive", outgoingLimitActive);
    writeOptionalParameter(writer, "outgoingRateLimit", outgoingRateLimit);
    writeOptionalParameter(writer, "borrowIncoming", borrowIncoming);
    return call(finishRequest(writer), response);
}

// All four limits have the same pointer type, so their order at the call site matters. The values
// are sent as given, with no range check on this side.
bool API::updateSchedulerParams(const int64_t* maxConcurrentTransfers, const int64_t* maxTransfersPerDestination,
                                const int64_t* maxConcurrentWeblinks, const int64_t* maxWeblinksPerDestination,
                                APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "updateSchedulerParams", mCompress);
    writeOptionalParameter(writer, "maxConcurrentTransfers", maxConcurrentTransfers);
    writeOptionalParameter(writer, "maxTransfersPerDestination", maxTransfersPerDestination);
    writeOptionalParameter(writer, "maxConcurrentWeblinks", maxConcurrentWeblinks);
    writeOptionalParameter(writer, "maxWeblinksPerDestination", maxWeblinksPerDestination);
    return call(finishRequest(writer), response);
}

// True means only that the server accepted the command and requestId was set; the outcome is
// fetched with getRequestResult().
bool API::addWranglerAsync(const std::string& name, const bool* isGroup, uint64_t& requestId, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "addWranglerAsync", mCompress);
    writeParameter(writer, "name", name);
    writeOptionalParameter(writer, "isGroup", isGroup);
    return callAsync(finishRequest(writer), requestId, response);
}

// Unlike adding, this is a single call whose return value is the outcome, and it selects the entry
// by "id" instead of "name".
bool API::deleteWrangler(const std::string& id, const bool* isGroup, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "deleteWrangler", mCompress);
    writeParameter(writer, "id", id);
    writeOptionalParameter(writer, "isGroup", isGroup);
    return call(finishRequest(writer), response);
}

bool API::getWranglers(APIResponse* response)
{
    return call(requestWithoutParameters("getWranglers", mCompress), response);
}

bool API::resetSyncFolder(APIResponse* response)
{
    return call(requestWithoutParameters("resetSyncFolder", mCompress), response);
}

} // namespace zx::velmorant
