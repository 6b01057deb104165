/*
 * Checks what the reader makes of a text: the tag of each number, the error messages, and the
 * handling of repeated keys, NUL bytes and deep nesting. Errors are reported through the log, and
 * also as exceptions once setThrowOnError is on, so the tests capture the log around parse. The
 * last tests cover lifetime: documents must outlast both a later parse by the same reader and the
 * input text.
 */
#include "arch/JsonReader.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <string>

using qv::JsonNode;

TEST(JsonReader, NumberTags)
{
    struct Case {
        const char* text;
        JsonNode::ScalarTag tag;
        const char* value;
    };
    // The sign in the text picks the tag: "5" is UnsignedInteger, "-5" is Integer, and so is "-0",
    // although its value shows as "0". A fraction, an exponent or a value beyond 64 bits gives
    // Double: 18446744073709551616 is one more than the largest unsigned value.
    const Case cases[] = {
        {"0", JsonNode::UnsignedInteger, "0"},
        {"5", JsonNode::UnsignedInteger, "5"},
        {"-5", JsonNode::Integer, "-5"},
        {"-0", JsonNode::Integer, "0"},
        {"4294967296", JsonNode::UnsignedInteger, "4294967296"},
        {"-4294967296", JsonNode::Integer, "-4294967296"},
        {"18446744073709551616", JsonNode::Double, "1.8446744073709552e+19"},
        {"1.5", JsonNode::Double, "1.5"},
        {"1e2", JsonNode::Double, "100"},
    };
    for (const Case& c : cases) {
        JsonReader reader;
        ASSERT_TRUE(reader.parse(c.text)) << c.text;
        EXPECT_EQ(reader.root()->scalarTag(), c.tag) << c.text;
        EXPECT_EQ(reader.root()->toText(), c.value) << c.text;
    }
}

TEST(JsonReader, ErrorTexts)
{
    struct Case {
        std::string text;
        const char* message;
        const char* root; // toText of the root after the error
    };
    // Text after a complete root is an error too, but by then the root is built and stays
    // readable. The other errors leave a root whose text is empty, so root() can be used even
    // after a failed parse.
    const Case cases[] = {
        {"", "rapidjson: The document is empty.", ""},
        {" \t\r\n", "rapidjson: The document is empty.", ""},
        {"{} {}", "rapidjson: The document root must not be followed by other values.", "object"},
        {"[1] x", "rapidjson: The document root must not be followed by other values.", "array"},
        {"\xEF\xBB\xBF{}", "rapidjson: Invalid value.", ""},
        {"{\"a\": 1", "rapidjson: Missing a comma or '}' after an object member.", ""},
        {"[1, 2", "rapidjson: Missing a comma or ']' after an array element.", ""},
        {"{\"a\" 1}", "rapidjson: Missing a colon after a name of object member.", ""},
        {"{1: 2}", "rapidjson: Missing a name for object member.", ""},
        {"[1,]", "rapidjson: Invalid value.", ""},
        {"\"\\x\"", "rapidjson: Invalid escape character in string.", ""},
        {"\"abc", "rapidjson: Missing a closing quotation mark in string.", ""},
        {"\"\\u12G4\"", "rapidjson: Incorrect hex digit after \\u escape in string.", ""},
        {"\"\\uD800\"", "rapidjson: The surrogate pair in string is invalid.", ""},
        {"1e", "rapidjson: Miss exponent in number.", ""},
        {"1.", "rapidjson: Miss fraction part in number.", ""},
        {"1e999", "rapidjson: Number too big to be stored in double.", ""},
        {"NaN", "rapidjson: Invalid value.", ""},
    };
    for (const Case& c : cases) {
        JsonReader reader;
        LogCapture log;
        // toText of an undefined root prints to standard output; capturing keeps that out of the
        // test's own output.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(reader.parse(c.text)) << c.text;
        EXPECT_EQ(reader.root()->toText(), c.root) << c.text;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.take(), std::vector<std::string>{c.message}) << c.text;
    }
}

TEST(JsonReader, ThrowFlagMakesErrorsThrow)
{
    JsonReader reader;
    reader.setThrowOnError(true);
    LogCapture log;
    try {
        reader.parse("{\"a\": tru}");
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "rapidjson: Invalid value.");
        // Callers may catch either the standard runtime_error or the JSON type; both must fit the
        // same object.
        EXPECT_NE(dynamic_cast<const qv::JsonRuntimeError*>(&error), nullptr);
    }
    // The error is logged once even though it is thrown.
    EXPECT_EQ(log.take().size(), 1u);
}

TEST(JsonReader, DuplicateKeyKeepsTheLaterValue)
{
    JsonReader reader;
    LogCapture log;
    ASSERT_TRUE(reader.parse(R"({"k": 1, "k": {"x": 2}})"));
    EXPECT_EQ(log.take(), std::vector<std::string>{"Mapping already contains key \"k\"."});
    EXPECT_EQ(reader.root()->size(), 1u);
    EXPECT_EQ(reader.root()->child("k").child("x").asUInt(), 2u);

    // Members are sorted when their mapping ends: the last of each key still wins, and every
    // repeat is reported once.
    JsonReader many;
    ASSERT_TRUE(many.parse(R"({"b": 1, "a": 1, "b": 2, "a": 2, "b": 3, "c": {"x": 1, "x": 2}})"));
    // "b" is repeated twice, "a" once and the inner "x" once, which makes four reports.
    EXPECT_EQ(log.take().size(), 4u);
    EXPECT_EQ(many.root()->size(), 3u);
    EXPECT_EQ(many.root()->child("a").asUInt(), 2u);
    EXPECT_EQ(many.root()->child("b").asUInt(), 3u);
    EXPECT_EQ(many.root()->child("c").child("x").asUInt(), 2u);

    JsonReader strict;
    strict.setThrowOnError(true);
    ASSERT_TRUE(strict.parse("[1]"));
    const JsonNode* before = strict.root();
    EXPECT_THROW(strict.parse(R"({"k": 1, "k": 2})"), qv::JsonRuntimeError);
    // A parse that throws leaves the document of the previous parse as the root.
    EXPECT_EQ(strict.root(), before);
}

TEST(JsonReader, StringsAndKeysKeepEmbeddedNulBytes)
{
    JsonReader reader;
    ASSERT_TRUE(reader.parse(R"({"a\u0000b": "x\u0000y"})"));
    // The length is given because a plain literal would end at the NUL byte and look up "a".
    const JsonNode* member = reader.root()->childByKey(std::string("a\0b", 3));
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->asString(), std::string("x\0y", 3));
}

TEST(JsonReader, InputEndsAtTheFirstNulByte)
{
    JsonReader reader;
    // Eight bytes of JSON, the NUL and seven bytes of "garbage" make 16. Were the rest read as
    // well, it would be an error after the root.
    EXPECT_TRUE(reader.parse(std::string("{\"a\": 1}\0garbage", 16)));
    EXPECT_EQ(reader.root()->size(), 1u);
}

TEST(JsonReader, NestingIsLimited)
{
    const size_t limit = JsonReader::sMaxDepth;
    const char* message = "JSON document nested deeper than 512 levels.";
    struct Case {
        std::string text;
        bool ok;
    };
    // 100000 objects opened and none closed. The expected message is the one about depth, so the
    // limit has to act on the way down and not at the end of the input.
    std::string deepObject;
    for (int i = 0; i < 100000; ++i)
        deepObject += "{\"a\":";
    // The first two rows lie on either side of the limit: 512 levels pass, 513 fail.
    const Case cases[] = {
        {std::string(limit, '[') + std::string(limit, ']'), true},
        {std::string(limit + 1, '[') + std::string(limit + 1, ']'), false},
        {std::string(100000, '['), false},
        {deepObject, false},
    };
    for (const Case& c : cases) {
        JsonReader reader;
        LogCapture log;
        EXPECT_EQ(reader.parse(c.text), c.ok) << c.text.size();
        EXPECT_EQ(log.take(), c.ok ? std::vector<std::string>{} : std::vector<std::string>{message});
    }

    JsonReader strict;
    strict.setThrowOnError(true);
    EXPECT_THROW(strict.parse(std::string(100000, '[')), qv::JsonRuntimeError);
}

TEST(JsonReader, NodesTakeTheReadersThrowFlagAndOutliveLaterParses)
{
    JsonReader reader;
    reader.setThrowOnError(true);
    ASSERT_TRUE(reader.parse(R"({"a": ["x"]})"));
    // Kept across the next parse: the reader must hold on to earlier documents, not just the
    // current one.
    const JsonNode* first = reader.root();
    ASSERT_TRUE(reader.parse("[2]"));
    EXPECT_TRUE(first->child("a").childAt(0).throwsOnError());
    EXPECT_EQ(first->child("a").childAt(0).asString(), "x");
    uint32_t out = 0;
    // An array cannot be stored in a number, so this read fails, and the node still throws as the
    // reader was told when it was built.
    EXPECT_THROW(first->get("a", out), qv::JsonRuntimeError);
}

TEST(JsonReader, DocumentKeepsItsTextsWhenTheInputChangesOrGoes)
{
    JsonReader reader;
    auto input = std::make_unique<std::string>(R"({"a long key of many bytes": ["a long text of many bytes", "\u00e9\n"]})");
    ASSERT_TRUE(reader.parse(*input));
    // Overwriting and then freeing the input exposes a node that still refers to it. The array
    // holds one text without escapes and one with them, since only the latter has to be decoded.
    std::fill(input->begin(), input->end(), 'x');
    input.reset();
    const JsonNode* list = reader.root()->childByKey("a long key of many bytes");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->childAt(0).asString(), "a long text of many bytes");
    EXPECT_EQ(list->childAt(1).asString(), "\xc3\xa9\n");
    EXPECT_EQ(reader.root()->mapping()[0].first, "a long key of many bytes");
}
