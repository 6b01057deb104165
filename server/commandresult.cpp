/*
 * Builds command results and turns them into response text. The three factories set only the
 * fields their kind of answer needs, and responseText decides from what is filled.
 */
#include "server/commandresult.h"

#include "arch/JsonWriter.h"

CommandResult CommandResult::ok(std::function<void(JsonWriter&)> writeReturn)
{
    CommandResult result;
    result.success = true;
    result.writeReturn = std::move(writeReturn);
    return result;
}

CommandResult CommandResult::failure(std::string message, std::string errorType)
{
    CommandResult result;
    result.message = std::move(message);
    result.errorType = std::move(errorType);
    return result;
}

CommandResult CommandResult::raw(std::string response, bool success)
{
    CommandResult result;
    result.success = success;
    result.rawResponse = std::move(response);
    return result;
}

std::string responseText(const CommandResult& result)
{
    // A stored envelope goes out unchanged, and the other fields are ignored.
    if (!result.rawResponse.empty())
        return result.rawResponse;
    JsonWriter writer;
    writer.StartObject();
    writer.Key("success");
    writer.Bool(result.success);
    writer.Key("message");
    writer.String(result.message);
    if (!result.errorType.empty()) {
        writer.Key("errorType");
        writer.String(result.errorType);
    }
    // The callback runs only now, after the handler has returned, so it must own what it writes
    // and not refer to the handler's locals.
    if (result.writeReturn) {
        writer.Key("return");
        result.writeReturn(writer);
    }
    writer.EndObject();
    return writer.getString();
}
