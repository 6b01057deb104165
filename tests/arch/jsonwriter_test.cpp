#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using qv::JsonNode;

namespace {

std::string rewritten(const std::string& text)
{
    JsonReader reader;
    EXPECT_TRUE(reader.parse(text)) << text;
    JsonWriter writer;
    writer.writeNode(*reader.root());
    return writer.getString();
}

} // namespace

TEST(JsonWriter, ExactTexts)
{
    struct Case {
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {R"({"a": 1, "b": [1, 2]})", "{\n \"a\": 1,\n \"b\": [\n  1,\n  2\n ]\n}"},
        {R"({"b": 1, "a": 2, "B": 3, "ab": 4})", "{\n \"B\": 3,\n \"a\": 2,\n \"ab\": 4,\n \"b\": 1\n}"},
        {R"({"o": {"p": {"q": []}, "e": {}}})",
         "{\n \"o\": {\n  \"e\": {},\n  \"p\": {\n   \"q\": []\n  }\n }\n}"},
        {"{}", "{}"},
        {"[]", "[]"},
        {"[[]]", "[\n []\n]"},
        {"-1", "-1"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"1.0", "1.0"},
        {"0.5", "0.5"},
        {"-0.0", "-0.0"},
        {"1e300", "1e300"},
        {"0.1", "0.1"},
        {"[null, true, false]", "[\n null,\n true,\n false\n]"},
        {R"("line\nquote\" back\\ tab\t \b\f\r")", R"("line\nquote\" back\\ tab\t \b\f\r")"},
        {R"("\u0001\u001f\u007f / é")", "\"\\u0001\\u001F\x7f / é\""},
        {R"("a\u0000b")", R"("a\u0000b")"},
        {R"({"k\u0000": 1})", "{\n \"k\\u0000\": 1\n}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rewritten(c.input), c.output) << c.input;
}

TEST(JsonWriter, UndefinedNodesWriteNothing)
{
    JsonWriter empty;
    empty.writeNode(JsonNode());
    EXPECT_STREQ(empty.getString(), "");

    // Moving values out of a document leaves Undefined nodes in their places.
    JsonReader reader;
    ASSERT_TRUE(reader.parse(R"({"a": 1, "b": [1, 2, 3], "c": "x"})"));
    JsonNode doc(*reader.root());
    JsonNode takenMember = std::move(*doc.childByKey("a"));
    JsonNode takenElement = std::move(*const_cast<JsonNode*>(&doc.child("b").childAt(1)));
    JsonWriter writer;
    writer.writeNode(doc);
    EXPECT_STREQ(writer.getString(), "{\n \"b\": [\n  1,\n  3\n ],\n \"c\": \"x\"\n}");
}

TEST(JsonWriter, NonFiniteDoublesAreWrittenAsNull)
{
    const double values[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double value : values) {
        JsonWriter writer;
        writer.StartObject();
        writer.Key("rate");
        writer.Double(value);
        writer.Key("next");
        writer.Uint(1);
        writer.EndObject();
        EXPECT_STREQ(writer.getString(), "{\n \"rate\": null,\n \"next\": 1\n}");
    }
}

TEST(JsonWriter, TokenOperationsWriteRequests)
{
    JsonWriter writer;
    writer.StartObject();
    writer.Key("request");
    writer.String("getServerInfo");
    writer.Key(std::string("size"));
    writer.Uint64(std::numeric_limits<uint64_t>::max());
    writer.Key("names", 5);
    writer.StartArray();
    writer.String(std::string("a\0b", 3));
    writer.Int(-2);
    writer.Int64(-3);
    writer.Bool(true);
    writer.Null();
    writer.EndArray();
    writer.EndObject();
    EXPECT_STREQ(writer.getString(), "{\n \"request\": \"getServerInfo\",\n \"size\": 18446744073709551615,\n"
                                     " \"names\": [\n  \"a\\u0000b\",\n  -2,\n  -3,\n  true,\n  null\n ]\n}");
}

TEST(JsonWriter, UnbalancedDocumentsAssertAndCarryOn)
{
    LogCapture log;
    JsonWriter writer;
    writer.StartObject();
    writer.Key("a");
    writer.Uint(1);
    EXPECT_STREQ(writer.getString(), "{\n \"a\": 1");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, LogLevel::Assert);
    EXPECT_NE(log.entries()[0].text.find("0 == level_stack_.GetSize(). JSON document stack is not empty. Have you "
                                       "forgotten an EndObject or EndArray directive?"),
              std::string::npos);

    // Closing more levels than are open is refused instead of corrupting the writer.
    log.take();
    EXPECT_TRUE(writer.EndObject());
    EXPECT_FALSE(writer.EndObject());
    EXPECT_FALSE(writer.EndArray());
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_STREQ(writer.getString(), "{\n \"a\": 1\n}");
}
