/*
 * Assembles the JSON text of requests. beginRequest() opens the request and its "parameters"
 * object, the caller adds keys, and finishRequest() closes both and returns the text; a closed
 * flag kept in the writer guards the end. buildRawRequest() joins the text itself, for parameters
 * that already are JSON.
 */
#include "apiclient/ApiRequest.h"

#include "arch/JsonWriter.h"

namespace zx::velmorant {

void beginRequest(JsonWriter& writer, const std::string& command, bool compress)
{
    writer.StartObject();
    writer.Key("request");
    writer.String(command);
    writer.Key("apiVersion");
    writer.Int(kClientApiVersion);
    // When compression is off the key is left out, not sent as false.
    if (compress) {
        writer.Key("compressResponse");
        writer.Bool(true);
    }
    writer.Key("parameters");
    writer.StartObject();
}

std::string finishRequest(JsonWriter& writer)
{
    // The flag lets a second call return the same text without adding more closing braces.
    if (!writer.requestClosed()) {
        writer.EndObject();
        writer.EndObject();
        writer.setRequestClosed(true);
    }
    return writer.getString();
}

bool writeStringMap(JsonWriter& writer, const std::string& key, const std::map<std::string, std::string>& map)
{
    // Once the request is closed, a further key would fall outside "parameters".
    if (writer.requestClosed())
        return false;
    writer.Key(key);
    writer.StartObject();
    for (const auto& [name, value] : map) {
        writer.Key(name);
        writer.String(value);
    }
    writer.EndObject();
    return true;
}

std::string buildRawRequest(const std::string& command, const std::string& parametersText)
{
    // The command goes in as a JSON string, so that a quote or backslash typed into the console
    // cannot change the request's structure.
    JsonWriter quoted;
    quoted.String(command);
    std::string text = "{ \"request\":";
    text += quoted.getString();
    text += ",\"apiVersion\":" + std::to_string(kClientApiVersion) + ",\"compressResponse\":true";
    // parametersText goes in unquoted and without outer braces: "path":"/a" becomes "parameters":
    // {"path":"/a"}.
    if (!parametersText.empty())
        text += ",\"parameters\": {" + parametersText + "}";
    text += "}";
    return text;
}

} // namespace zx::velmorant
