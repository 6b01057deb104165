/*
 * Turns a command's answer, or the exception that ended it, into one CommandOutcome, so callers
 * check a status instead of catching. Both kinds of command run inside the same guard.
 */
#include "core/common/commandcycle.h"

using zx::velmorant::API;
using zx::velmorant::APIError;
using zx::velmorant::APIResponse;

CommandOutcome CommandCycle::answered(bool success, APIResponse response)
{
    CommandOutcome outcome;
    outcome.status = success ? CommandOutcome::Done : CommandOutcome::Refused;
    // Copied before the response is moved into the outcome below.
    if (!success)
        outcome.reason = response.message;
    outcome.response = std::move(response);
    return outcome;
}

CommandOutcome CommandCycle::guarded(const std::function<CommandOutcome()>& work)
{
    CommandOutcome outcome;
    try {
        return work();
    } catch (const APIError& error) {
        // This handler stands ahead of the general one, so an APIError is told as Disconnected.
        outcome.status = CommandOutcome::Disconnected;
        outcome.reason = error.what();
    } catch (const std::exception& error) {
        outcome.status = CommandOutcome::Unreadable;
        outcome.reason = error.what();
    }
    return outcome;
}

CommandOutcome CommandCycle::redeem(API& api, const Send& send)
{
    return guarded([&] {
        APIResponse response;
        uint64_t requestId = 0;
        // A failed send skips the redeeming. Both steps get the same response, from which a
        // refusal takes its message.
        const bool success = send(api, requestId, &response) && api.getRequestResult(requestId, &response);
        return answered(success, std::move(response));
    });
}

CommandOutcome CommandCycle::call(API& api, const Call& call)
{
    return guarded([&] {
        APIResponse response;
        const bool success = call(api, &response);
        return answered(success, std::move(response));
    });
}
