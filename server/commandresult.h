#pragma once

#include <functional>
#include <string>

class JsonWriter;

// The outcome of one command, written as the response envelope
// {"success", "message", "errorType", "return"}.
struct CommandResult {
    bool success = false;
    std::string message;
    std::string errorType;
    // Writes the "return" value (one JSON value); none when empty.
    std::function<void(JsonWriter&)> writeReturn;
    // A complete envelope to send as it is (the stored result of an asynchronous command).
    std::string rawResponse;
    // The server ends once this response is on its way.
    bool endsServer = false;

    static CommandResult ok(std::function<void(JsonWriter&)> writeReturn = {});
    static CommandResult failure(std::string message, std::string errorType = "OperationFailed");
    static CommandResult raw(std::string response, bool success);
};

// Thrown by a handler's preamble (a wrong parameter, a caller without the right) to refuse the
// command; the dispatcher answers with its result. Not an std::exception: a refusal is an answer,
// not a fault to log.
struct CommandRefusal {
    CommandResult result;
};

// The response envelope of a result, as JSON text.
std::string responseText(const CommandResult& result);
