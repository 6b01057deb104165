/*
 * Produces indented JSON text in memory through RapidJSON, either from single calls or from a
 * whole node tree. The caller opens and closes levels in pairs, writes a key before each value
 * inside an object, and fetches the text with getString() at the end. Both ways feed the same
 * writer, so writeNode() can supply a value in the middle of a document built by hand.
 */
#include "arch/JsonWriter.h"

#include "arch/src/jsonrapidjson.h"

#include <cmath>
#include <cstring>

using qv::JsonNode;

struct JsonWriter::Impl {
    Impl() : writer(buffer) { writer.SetIndent(' ', 1); }

    void writeNode(const JsonNode& node);
    void writeScalar(const JsonNode& node);
    bool writeDouble(double value);

    // Declared before writer, which is constructed with a reference to it.
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer;
    // Closing a level that is not open would make RapidJSON pop below its stack.
    size_t openLevels = 0;
};

bool JsonWriter::Impl::writeDouble(double value)
{
    // JSON has no form for NaN or infinity, and RapidJSON by default refuses them without output,
    // which would leave a key without its value. Null keeps the document well formed.
    if (!std::isfinite(value))
        return writer.Null();
    return writer.Double(value);
}

// Recursion depth is bounded: documents come from the reader, which refuses deep nesting.
void JsonWriter::Impl::writeNode(const JsonNode& node)
{
    switch (node.kind()) {
    case JsonNode::Mapping:
        // Uses the writer directly and leaves openLevels alone, since this function closes what it
        // opens.
        writer.StartObject();
        for (const auto& [key, value] : node.mapping()) {
            // A member without a value has no JSON form; writing only its key would corrupt the text.
            if (value->kind() == JsonNode::Undefined)
                continue;
            writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
            writeNode(*value);
        }
        writer.EndObject();
        return;
    case JsonNode::Sequence:
        writer.StartArray();
        for (const JsonNode* element : node.sequence())
            writeNode(*element);
        writer.EndArray();
        return;
    case JsonNode::Scalar:
        writeScalar(node);
        return;
    default:
        // An undefined node writes nothing, so an undefined element simply drops out of its array.
        return;
    }
}

void JsonWriter::Impl::writeScalar(const JsonNode& node)
{
    switch (node.scalarTag()) {
    case JsonNode::Bool:
        writer.Bool(node.asBool());
        return;
    case JsonNode::Integer:
        // The node keeps its 64 bits unsigned; the cast brings back the sign, so
        // 18446744073709551615 is written as -1.
        writer.Int64(static_cast<int64_t>(node.asUInt64()));
        return;
    case JsonNode::UnsignedInteger:
        writer.Uint64(node.asUInt64());
        return;
    case JsonNode::Double: {
        double value = 0;
        node.store(value);
        writeDouble(value);
        return;
    }
    case JsonNode::String: {
        std::string_view text = node.asString();
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        return;
    }
    default:
        // Covers null itself and a scalar without a usable tag, so that a value is written in
        // either case.
        writer.Null();
        return;
    }
}

JsonWriter::JsonWriter() : mImpl(std::make_unique<Impl>()) {}

JsonWriter::~JsonWriter() = default;

bool JsonWriter::StartObject()
{
    ++mImpl->openLevels;
    return mImpl->writer.StartObject();
}

bool JsonWriter::EndObject()
{
    ZX_ASSERT_TEXT(mImpl->openLevels > 0, "EndObject without an open object.");
    // Needed besides the assertion, which only reports and lets execution go on.
    if (mImpl->openLevels == 0)
        return false;
    --mImpl->openLevels;
    return mImpl->writer.EndObject();
}

bool JsonWriter::StartArray()
{
    ++mImpl->openLevels;
    return mImpl->writer.StartArray();
}

bool JsonWriter::EndArray()
{
    ZX_ASSERT_TEXT(mImpl->openLevels > 0, "EndArray without an open array.");
    if (mImpl->openLevels == 0)
        return false;
    --mImpl->openLevels;
    return mImpl->writer.EndArray();
}

bool JsonWriter::Key(const char* text)
{
    // The text ends at its first NUL here; the overloads with a length or a std::string also take
    // keys with NUL characters inside.
    return Key(text, std::strlen(text));
}

bool JsonWriter::Key(const char* text, size_t length)
{
    // RapidJSON escapes quotes and control characters itself, so callers pass the plain text.
    return mImpl->writer.Key(text, static_cast<rapidjson::SizeType>(length));
}

bool JsonWriter::Key(const std::string& text)
{
    return Key(text.data(), text.size());
}

bool JsonWriter::String(const char* text)
{
    return String(text, std::strlen(text));
}

bool JsonWriter::String(const char* text, size_t length)
{
    return mImpl->writer.String(text, static_cast<rapidjson::SizeType>(length));
}

bool JsonWriter::String(const std::string& text)
{
    return String(text.data(), text.size());
}

bool JsonWriter::Bool(bool value)
{
    return mImpl->writer.Bool(value);
}

bool JsonWriter::Int(int value)
{
    return mImpl->writer.Int(value);
}

bool JsonWriter::Int64(int64_t value)
{
    return mImpl->writer.Int64(value);
}

bool JsonWriter::Uint(unsigned value)
{
    return mImpl->writer.Uint(value);
}

bool JsonWriter::Uint64(uint64_t value)
{
    return mImpl->writer.Uint64(value);
}

bool JsonWriter::Double(double value)
{
    // Goes through the shared helper so that non-finite numbers become null here as well.
    return mImpl->writeDouble(value);
}

bool JsonWriter::Null()
{
    return mImpl->writer.Null();
}

void JsonWriter::writeNode(const JsonNode& node)
{
    mImpl->writeNode(node);
}

const char* JsonWriter::getString() const
{
    // Open levels are reported but do not prevent the call from returning the incomplete text.
    if (mImpl->openLevels != 0
        && logMessage(LogLevel::Assert, __FILE__, __LINE__, nullptr, "0 == level_stack_.GetSize()", "%s",
                      "JSON document stack is not empty. Have you forgotten an EndObject or EndArray directive?"))
        breakIntoDebugger();
    // Points into the writer's own buffer, so it must be copied before more is written or the
    // writer is destroyed.
    return mImpl->buffer.GetString();
}
