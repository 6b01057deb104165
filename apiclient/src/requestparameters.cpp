/*
 * Writes request parameters as a key followed by its value, with the C++ type choosing the writer
 * call. The two request builders put such parameters between beginRequest and finishRequest, on a
 * writer of their own, and return the finished text.
 */
#include "apiclient/src/requestparameters.h"

#include "apiclient/ApiRequest.h"
#include "arch/JsonWriter.h"

namespace zx::velmorant {

void writeParameter(JsonWriter& writer, const char* key, const std::string& value)
{
    writer.Key(key);
    writer.String(value);
}

// A string literal given as the value would land here, because pointer to bool outranks the
// conversion to std::string; pass a std::string for text.
void writeParameter(JsonWriter& writer, const char* key, bool value)
{
    writer.Key(key);
    writer.Bool(value);
}

void writeParameter(JsonWriter& writer, const char* key, uint16_t value)
{
    writer.Key(key);
    writer.Uint(value);
}

void writeParameter(JsonWriter& writer, const char* key, int32_t value)
{
    writer.Key(key);
    writer.Int(value);
}

void writeParameter(JsonWriter& writer, const char* key, uint32_t value)
{
    writer.Key(key);
    writer.Uint(value);
}

void writeParameter(JsonWriter& writer, const char* key, int64_t value)
{
    writer.Key(key);
    writer.Int64(value);
}

void writeParameter(JsonWriter& writer, const char* key, uint64_t value)
{
    writer.Key(key);
    writer.Uint64(value);
}

// Widening keeps the float's exact value, so 0.1f is handed on as 0.10000000149011612.
void writeParameter(JsonWriter& writer, const char* key, float value)
{
    writer.Key(key);
    writer.Double(static_cast<double>(value));
}

void writeParameter(JsonWriter& writer, const char* key, SendRate value)
{
    writer.Key(key);
    writer.Double(value.value);
}

std::string requestWithoutParameters(const char* command, bool compress)
{
    JsonWriter writer;
    beginRequest(writer, command, compress);
    return finishRequest(writer);
}

std::string requestWithString(const char* command, const char* key, const std::string& value, bool compress)
{
    JsonWriter writer;
    beginRequest(writer, command, compress);
    // Parameters belong after beginRequest and before finishRequest.
    writeParameter(writer, key, value);
    return finishRequest(writer);
}

} // namespace zx::velmorant
