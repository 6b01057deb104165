/*
 * Sends one JSON request at a time over the connection and turns the reply into an APIResponse.
 * call() passes the request to exchange() and parses the text that comes back; callAsync() builds
 * on it and also pulls out the request id, which getRequestResult() and getRequestStatus() later
 * send back to the server. getPolledRequestResult() uses exchange() directly, so that a repeated
 * answer need not be parsed again. Failures of the transport leave as an exception after a
 * disconnect, while a command the server refuses gives a false return.
 */
#include "apiclient/API.h"
#include "apiclient/ApiRequest.h"

#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"

#include <cstring>

namespace zx::velmorant {

namespace {

bool isHeartbeat(const std::string& message)
{
    // Only an exact match counts, so an answer that merely contains the heartbeat text is not
    // skipped.
    return message.size() == std::strlen(heartbeatMessage) && message == heartbeatMessage;
}

std::string requestIdRequest(const char* command, uint64_t requestId, bool compress)
{
    JsonWriter writer;
    beginRequest(writer, command, compress);
    writer.Key("requestId");
    writer.Uint64(requestId);
    return finishRequest(writer);
}

} // namespace

bool API::call(const std::string& request, APIResponse* response)
{
    const std::string message = exchange(request);
    JsonReader reader;
    reader.parse(message);
    APIResponse envelope;
    readResponseEnvelope(*reader.root(), envelope);
    // Read before the move below, after which the envelope's contents can no longer be relied on.
    const bool success = envelope.success;
    if (response)
        *response = std::move(envelope);
    return success;
}

std::string API::exchange(const std::string& request)
{
    bool repeated = false;
    return exchange(request, nullptr, &repeated);
}

// `repeated` is only ever set to true here, so the caller passes a valid pointer to a flag that
// starts as false.
std::string API::exchange(const std::string& request, std::string* previous, bool* repeated)
{
    std::string message;
    const char* error = nullptr;
    {
        // One request and its response form one unit on a shared connection.
        std::unique_lock<Mutex> lock(mCallLock, std::defer_lock);
        // On an unshared connection no lock is taken, so two threads must not run commands on it
        // at once.
        if (mLockCalls)
            lock.lock();
        if (mSocket.sendMessage(request, mCompress, 0) != ApiSocket::Result::Done) {
            error = "Failed to send command.";
        } else {
            // Heartbeats come in plain frames, so a repeated frame is always the answer.
            do {
                const int received = mSocket.receiveMessage(&message, previous);
                if (received == ApiSocket::Result::Repeated) {
                    *repeated = true;
                    // Leaves the loop before the heartbeat test, which is meant for newly received
                    // text.
                    break;
                }
                if (received != ApiSocket::Result::Done) {
                    error = "Failed to receive response.";
                    break;
                }
            } while (isHeartbeat(message));
        }
    }
    // Disconnecting takes the call lock, so the error is raised only after it was released.
    if (error)
        throwApiError(error);
    return message;
}

bool API::callAsync(const std::string& request, uint64_t& requestId, APIResponse* response)
{
    // Collected even when the caller passes no response, because the request id has to be read
    // from it.
    APIResponse local;
    bool accepted = call(request, &local);
    if (accepted) {
        // An accepted command without a usable id cannot be redeemed: report it as a failure.
        const qv::JsonNode* id = local.returnValue.kind() == qv::JsonNode::Mapping
            ? local.returnValue.childByKey("requestId")
            : nullptr;
        if (id && id->scalarTag() == qv::JsonNode::UnsignedInteger) {
            requestId = id->asUInt64();
        } else {
            // The return value and the stored response are changed together so that they agree;
            // requestId keeps the value the caller gave it.
            accepted = false;
            local.success = false;
            local.message = "The server accepted the command but sent no valid \"requestId\".";
        }
    }
    if (response)
        *response = std::move(local);
    return accepted;
}

bool API::getRequestResult(uint64_t requestId, APIResponse* response)
{
    const bool success = call(requestIdRequest("getRequestResult", requestId, mCompress), response);
    // Only the successful result of the remembered login raises the message limit. A login id
    // therefore has to be redeemed through this method, and results of other requests leave the
    // limit as it is.
    if (success && mLoginPending && requestId == mLoginRequestId) {
        mLoginPending = false;
        mSocket.setMessageLimit(ApiSocket::kDefaultMessageLimit);
    }
    return success;
}

// On a repeated answer neither `document` nor `response` is touched, so the caller's earlier
// contents still apply. Otherwise only the status members go into `response`; the "return" part is
// not copied and has to be looked up in `document`.
API::PolledAnswer API::getPolledRequestResult(uint64_t requestId, std::string& previous, JsonReader& document,
                                              APIResponse& response)
{
    bool repeated = false;
    const std::string message =
        exchange(requestIdRequest("getRequestResult", requestId, mCompress), &previous, &repeated);
    if (repeated)
        return PolledAnswer::Repeated;
    document.parse(message);
    readResponseStatus(*document.root(), response);
    return response.success ? PolledAnswer::Answered : PolledAnswer::Failed;
}

bool API::getRequestStatus(uint64_t requestId, APIResponse* response)
{
    return call(requestIdRequest("getRequestStatus", requestId, mCompress), response);
}

} // namespace zx::velmorant
