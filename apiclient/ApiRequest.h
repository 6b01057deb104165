#pragma once

#include <map>
#include <string>

class JsonWriter;

namespace zx::velmorant {

// The request envelope {"request", "apiVersion": 70, "compressResponse", "parameters": {...}}.
// beginRequest opens it up to the parameters object; the command writes its parameters and
// finishRequest closes both objects (once) and returns the text.
constexpr int kClientApiVersion = 70;

void beginRequest(JsonWriter& writer, const std::string& command, bool compress);
std::string finishRequest(JsonWriter& writer);

// Writes key and an object of the map's entries in key order; false (nothing written) when the
// request was already finished.
bool writeStringMap(JsonWriter& writer, const std::string& key, const std::map<std::string, std::string>& map);

// The request text of the raw console: the command (as a JSON string) and, when given, the
// typed members of the parameters object.
std::string buildRawRequest(const std::string& command, const std::string& parametersText);

} // namespace zx::velmorant
