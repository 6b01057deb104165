#pragma once

#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"

#include <gtest/gtest.h>

#include <string>

// The writer's text without the pretty-printing whitespace, so that expectations fit on a line.
inline std::string compactJson(const std::string& text)
{
    std::string out;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            out += c;
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == ' ' || c == '\n')
            continue;
        inString = c == '"';
        out += c;
    }
    return out;
}

template <typename Write>
std::string writtenJson(Write write)
{
    JsonWriter writer;
    write(writer);
    return compactJson(writer.getString());
}

// A parsed document that lives as long as this object.
class ParsedJson {
public:
    explicit ParsedJson(const std::string& text, bool throwOnError = false)
    {
        mReader.setThrowOnError(throwOnError);
        EXPECT_TRUE(mReader.parse(text)) << text;
    }
    const qv::JsonNode& root() const { return *mReader.root(); }

private:
    JsonReader mReader;
};
