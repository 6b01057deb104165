#pragma once

#include "apiclient/SendRate.h"

#include <cstdint>
#include <string>

class JsonWriter;

namespace zx::velmorant {

// One request parameter as key and value; the overload decides the JSON form of the value, so
// that a command's table of key types is its list of argument types.
void writeParameter(JsonWriter& writer, const char* key, const std::string& value);
void writeParameter(JsonWriter& writer, const char* key, bool value);
void writeParameter(JsonWriter& writer, const char* key, uint16_t value);
void writeParameter(JsonWriter& writer, const char* key, int32_t value);
void writeParameter(JsonWriter& writer, const char* key, uint32_t value);
void writeParameter(JsonWriter& writer, const char* key, int64_t value);
void writeParameter(JsonWriter& writer, const char* key, uint64_t value);
// Written widened to a double.
void writeParameter(JsonWriter& writer, const char* key, float value);
void writeParameter(JsonWriter& writer, const char* key, SendRate value);

// An optional parameter is written only when given.
template <typename T>
void writeOptionalParameter(JsonWriter& writer, const char* key, const T* value)
{
    if (value)
        writeParameter(writer, key, *value);
}

// The complete request of a command without parameters, and of one with a single string.
std::string requestWithoutParameters(const char* command, bool compress);
std::string requestWithString(const char* command, const char* key, const std::string& value, bool compress);

} // namespace zx::velmorant
