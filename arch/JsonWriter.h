#pragma once

#include "arch/JsonNode.h"

#include <cstdint>
#include <memory>
#include <string>

// Writes pretty-printed JSON text (one space per level, one member or element per line) into
// an in-memory buffer. The token operations keep RapidJSON's names because request code writes
// its parameters through them; writeNode writes a whole document with members in key order.
class JsonWriter {
public:
    JsonWriter();
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    bool StartObject();
    bool EndObject();
    bool StartArray();
    bool EndArray();
    bool Key(const char* text);
    bool Key(const char* text, size_t length);
    bool Key(const std::string& text);
    bool String(const char* text);
    bool String(const char* text, size_t length);
    bool String(const std::string& text);
    bool Bool(bool value);
    bool Int(int value);
    bool Int64(int64_t value);
    bool Uint(unsigned value);
    bool Uint64(uint64_t value);
    // NaN and infinities have no JSON form; they are written as null.
    bool Double(double value);
    bool Null();

    void writeNode(const qv::JsonNode& node);

    // The NUL-terminated text so far; valid until the next write. Asserts when a level is open.
    const char* getString() const;

    // Set by the request envelope once it has closed the request's objects.
    bool requestClosed() const { return mRequestClosed; }
    void setRequestClosed(bool closed) { mRequestClosed = closed; }

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    bool mRequestClosed = false;
};
