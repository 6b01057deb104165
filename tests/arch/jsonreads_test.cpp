/*
 * Checks how JSON values are read into C++ variables, with errors either logged or thrown. One
 * table of conversions is run twice, with the throw flag clear and set, through getAs and run,
 * which reduce a read to an Outcome of plain values and texts. The remaining tests cover range and
 * non-empty checks, defaults, required keys, paths, containers and the direct accessors. A
 * recurring rule is that the returned bool says whether the member was found, not whether its
 * value could be stored.
 */
#include "arch/JsonNode.h"
#include "arch/JsonReader.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using qv::JsonNode;
using qv::ValueRange;

namespace {

// Also used to tell the rows apart when the flag is set, because range errors are thrown without
// the key.
const char* const kRange = "Failed to store value: value out of range.";
const char* const kNull = "Cannot store NULL type.";

struct Outcome {
    // Stays false when the read throws, since the assignment is then never reached.
    bool result = false;
    // The output variable as text, taken after the read even if that threw, so partial writes
    // show.
    std::string out;
    std::vector<std::string> log;
    std::string error; // "<kind>: <what>" of an exception, empty when none
};

template <typename T>
std::string show(const T& value)
{
    // Quotes make an empty string visible and keep it apart from other results.
    if constexpr (std::is_same_v<T, std::string>) {
        return "\"" + value + "\"";
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
        char buffer[64];
        // Six significant digits are enough for the values in the table; an infinite float shows
        // as "inf".
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
        return buffer;
    } else {
        return std::to_string(value);
    }
}

// Parses {"k": value} (an empty value: no member), then runs read on the root with the
// output starting at 'initial', catching what the read logs and throws.
template <typename T, typename Read>
Outcome run(const std::string& value, bool throwing, T initial, Read read)
{
    // The reader ends with this function, and so do its nodes. The Outcome therefore holds values
    // and strings, no pointers into the document.
    JsonReader reader;
    reader.setThrowOnError(throwing);
    EXPECT_TRUE(reader.parse(value.empty() ? "{}" : "{\"k\": " + value + "}")) << value;
    // Created after the parse, so that just the messages of the read are collected.
    LogCapture log;
    Outcome outcome;
    T out = initial;
    try {
        outcome.result = read(*reader.root(), out);
    } catch (const qv::JsonOutOfBoundsError& error) {
        outcome.error = std::string("OutOfBounds: ") + error.what();
    } catch (const qv::JsonRuntimeError& error) {
        outcome.error = std::string("Runtime: ") + error.what();
    }
    outcome.out = show(out);
    outcome.log = log.take();
    return outcome;
}

template <typename T>
Outcome getAs(const std::string& value, bool throwing)
{
    // A marker value, so that an output the read left alone can be recognised: "init" for strings,
    // 7 for numbers. For bool the 7 turns into true.
    T initial{};
    if constexpr (std::is_same_v<T, std::string>)
        initial = "init";
    else
        initial = static_cast<T>(7);
    return run(value, throwing, initial, [](const JsonNode& node, T& out) { return node.get("k", out); });
}

// Names the C++ types at run time, so that the table can hold them as data; the switch in getAs
// picks the matching template.
enum class Target { Int32, Int64, UInt16, UInt32, UInt64, Bool, Double, Float, String };

Outcome getAs(Target target, const std::string& value, bool throwing)
{
    switch (target) {
    case Target::Int32:
        return getAs<int32_t>(value, throwing);
    case Target::Int64:
        return getAs<int64_t>(value, throwing);
    case Target::UInt16:
        return getAs<uint16_t>(value, throwing);
    case Target::UInt32:
        return getAs<uint32_t>(value, throwing);
    case Target::UInt64:
        return getAs<uint64_t>(value, throwing);
    case Target::Bool:
        return getAs<bool>(value, throwing);
    case Target::Double:
        return getAs<double>(value, throwing);
    case Target::Float:
        return getAs<float>(value, throwing);
    case Target::String:
        return getAs<std::string>(value, throwing);
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// One read of the member "k". The rows follow three rules: a missing member gives false and
// touches nothing; a scalar of the wrong type resets the output to 0, false or ""; null,
// containers and values out of range leave the output alone. Reading -1 as UInt16 thus gives 7
// with a message, and reading "5" in quotes as Int32 gives 0.
struct ConversionCase {
    Target target;
    // JSON text of the member; an empty string means that there is no member.
    const char* value;
    // True even where the conversion fails, as long as the member exists.
    bool result;
    // Expected text from show(); "7" can mean that nothing was stored.
    const char* out;
    const char* message; // the one line logged with the flag clear, nullptr for none
};

// With the throw flag clear: result, output and the single log line of each conversion.
const ConversionCase kConversions[] = {
    {Target::Int32, "", false, "7", nullptr},
    {Target::Int32, "-2147483648", true, "-2147483648", nullptr},
    {Target::Int32, "2147483647", true, "2147483647", nullptr},
    {Target::Int32, "3000000000", true, "7", kRange},
    {Target::Int32, "-2147483649", true, "7", kRange},
    {Target::Int32, "\"5\"", true, "0", "Failed to store value: unexpected String type."},
    {Target::Int32, "1.5", true, "0", "Failed to store value: unexpected Double type."},
    {Target::Int32, "true", true, "0", "Failed to store value: unexpected Bool type."},
    {Target::Int32, "null", true, "7", kNull},
    {Target::Int32, "[1]", true, "7", "Cannot store a sequence into a scalar type."},
    {Target::Int32, "{}", true, "7", "Cannot store a mapping into a scalar type."},
    {Target::Int64, "-9223372036854775808", true, "-9223372036854775808", nullptr},
    {Target::Int64, "9223372036854775807", true, "9223372036854775807", nullptr},
    {Target::Int64, "9223372036854775808", true, "7", kRange},
    {Target::UInt16, "65535", true, "65535", nullptr},
    {Target::UInt16, "65536", true, "7", kRange},
    {Target::UInt16, "-1", true, "7", kRange},
    {Target::UInt32, "4294967295", true, "4294967295", nullptr},
    {Target::UInt32, "-1", true, "7", kRange},
    {Target::UInt32, "4294967296", true, "7", kRange},
    {Target::UInt64, "18446744073709551615", true, "18446744073709551615", nullptr},
    {Target::UInt64, "-1", true, "7", kRange},
    {Target::UInt64, "1e3", true, "0", "Failed to store value: unexpected Double type."},
    {Target::Bool, "false", true, "false", nullptr},
    {Target::Bool, "2", true, "true", nullptr},
    {Target::Bool, "-3", true, "true", nullptr},
    {Target::Bool, "0", true, "false", nullptr},
    {Target::Bool, "\"true\"", true, "false", "Failed to store value: unexpected String type."},
    {Target::Bool, "0.5", true, "false", "Failed to store value: unexpected Double type."},
    {Target::Double, "5", true, "5", nullptr},
    {Target::Double, "-5", true, "-5", nullptr},
    {Target::Double, "1.5", true, "1.5", nullptr},
    {Target::Double, "true", true, "0", "Failed to store value: unexpected Bool type."},
    {Target::Double, "null", true, "7", kNull},
    {Target::Float, "0.25", true, "0.25", nullptr},
    {Target::Float, "1e300", true, "inf", nullptr},
    {Target::Float, "\"x\"", true, "0", "Failed to store value: unexpected String type."},
    {Target::String, "\"abc\"", true, "\"abc\"", nullptr},
    {Target::String, "\"\"", true, "\"\"", nullptr},
    {Target::String, "5", true, "\"\"", "Failed to store value: unexpected UnsignedInteger type."},
    {Target::String, "-5", true, "\"\"", "Failed to store value: unexpected Integer type."},
    {Target::String, "false", true, "\"\"", "Failed to store value: unexpected Bool type."},
    {Target::String, "null", true, "\"init\"", kNull},
    {Target::String, "{}", true, "\"init\"", "Cannot store a mapping into a scalar type."},
};

} // namespace

TEST(JsonReads, ConversionTableWithFlagClear)
{
    for (const ConversionCase& c : kConversions) {
        // The rows share the checks below, so a failure needs the value and the number of the
        // target to be traced to its row.
        SCOPED_TRACE(std::string(c.value) + " as target " + std::to_string(static_cast<int>(c.target)));
        Outcome outcome = getAs(c.target, c.value, false);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.out, c.out);
        // Compares the whole log, so a second message for the same failure would be noticed too.
        EXPECT_EQ(outcome.log, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(outcome.error, "");
    }
}

// With the flag set the same errors throw: range errors unwrapped, everything else rewrapped
// with the key; the output holds what the store left, and both messages are logged.
TEST(JsonReads, ConversionTableWithFlagSet)
{
    for (const ConversionCase& c : kConversions) {
        SCOPED_TRACE(std::string(c.value) + " as target " + std::to_string(static_cast<int>(c.target)));
        Outcome outcome = getAs(c.target, c.value, true);
        // Holds whether or not the read threw: the output is the same as with the flag clear.
        EXPECT_EQ(outcome.out, c.out);
        if (!c.message) {
            EXPECT_EQ(outcome.result, c.result);
            EXPECT_EQ(outcome.error, "");
            EXPECT_TRUE(outcome.log.empty());
        } else if (std::string(c.message) == kRange) {
            // A range error passes through as it is and is logged once.
            EXPECT_EQ(outcome.error, std::string("OutOfBounds: ") + kRange);
            EXPECT_EQ(outcome.log, std::vector<std::string>{kRange});
        } else {
            // Other errors are caught, prefixed with the key and thrown again. The log thus has
            // two lines, the inner message first.
            std::string wrapped = std::string("Failed to parse key: \"k\": ") + c.message;
            EXPECT_EQ(outcome.error, "Runtime: " + wrapped);
            EXPECT_EQ(outcome.log, (std::vector<std::string>{c.message, wrapped}));
        }
    }
}

TEST(JsonReads, RangeAndNonEmptyChecksRunOnlyOnThrowingNodes)
{
    // The braces give the lowest and highest accepted value. Zero fits the type but lies below 1,
    // so it tests the range check and not the store.
    auto readRange = [](const JsonNode& node, int32_t& out) { return node.get("k", out, {1, 10}); };
    // With the flag clear the range is not looked at: 0 is stored and nothing is logged.
    Outcome lenient = run<int32_t>("0", false, 7, readRange);
    EXPECT_TRUE(lenient.result);
    EXPECT_EQ(lenient.out, "0");
    EXPECT_TRUE(lenient.log.empty());

    Outcome strict = run<int32_t>("0", true, 7, readRange);
    // The check runs after the store, so the refused value is already in the output.
    EXPECT_EQ(strict.out, "0");
    EXPECT_EQ(strict.error, "OutOfBounds: Value out of range.");

    // The store refuses 70000 before the range check is reached.
    Outcome narrow = run<uint16_t>("70000", true, 7, [](const JsonNode& node, uint16_t& out) {
        return node.get("k", out, {1, 65535});
    });
    EXPECT_EQ(narrow.error, std::string("OutOfBounds: ") + kRange);

    // The last argument asks for a non-empty string; like the range, it has an effect on throwing
    // nodes alone.
    auto readNonEmpty = [](const JsonNode& node, std::string& out) { return node.get("k", out, true); };
    Outcome emptyLenient = run<std::string>("\"\"", false, "init", readNonEmpty);
    EXPECT_TRUE(emptyLenient.result);
    EXPECT_EQ(emptyLenient.out, "\"\"");
    EXPECT_TRUE(emptyLenient.log.empty());
    EXPECT_EQ(run<std::string>("\"\"", true, "init", readNonEmpty).error, "OutOfBounds: String must not be empty.");

    // A range without bounds accepts even NaN. With bounds NaN is refused, as it compares false
    // with both, and the upper bound itself is still accepted.
    EXPECT_TRUE((ValueRange<double>{}.accepts(std::nan(""))));
    EXPECT_FALSE((ValueRange<double>{0, 1}.accepts(std::nan(""))));
    EXPECT_TRUE((ValueRange<double>{0, 1}.accepts(1.0)));
}

TEST(JsonReads, DefaultsForMissingAndNullMembers)
{
    // The first default is for a missing member, the second for null. Stored in a uint64_t, -1
    // wraps to 18446744073709551615.
    auto twoDefaults = [](const JsonNode& node, uint64_t& out) { return node.getOr("k", out, -1, 5); };
    for (bool throwing : {false, true}) {
        Outcome missing = run<uint64_t>("", throwing, 7, twoDefaults);
        // False although a default was stored: the result still tells the caller that the member
        // was absent.
        EXPECT_FALSE(missing.result);
        EXPECT_EQ(missing.out, "18446744073709551615");
        Outcome null = run<uint64_t>("null", throwing, 7, twoDefaults);
        EXPECT_TRUE(null.result);
        EXPECT_EQ(null.out, "5");
        // Null is a regular value once it has a default, so it is neither logged nor thrown.
        EXPECT_TRUE(null.log.empty());
    }

    // One default has no Null default: a null member reads like get.
    Outcome oneDefault = run<uint32_t>("null", false, 7, [](const JsonNode& node, uint32_t& out) {
        return node.getOr("k", out, 3);
    });
    EXPECT_TRUE(oneDefault.result);
    // The single default, 3, is not used, because the member exists. The output keeps its starting
    // value and the usual message for null is logged.
    EXPECT_EQ(oneDefault.out, "7");
    EXPECT_EQ(oneDefault.log, std::vector<std::string>{kNull});

    Outcome text = run<std::string>("null", true, "init", [](const JsonNode& node, std::string& out) {
        return node.getOr("k", out, "missing", "null", true);
    });
    // The fourth argument replaces the null. It is not empty, so the non-empty check passes on a
    // throwing node.
    EXPECT_EQ(text.out, "\"null\"");
}

TEST(JsonReads, RequiredReads)
{
    // Asks for "x", while run builds documents with "k", so the key is missing whatever the value.
    auto required = [](const JsonNode& node, std::string& out) { return node.getRequired("x", out); };
    Outcome lenient = run<std::string>("1", false, "init", required);
    EXPECT_FALSE(lenient.result);
    EXPECT_EQ(lenient.log, std::vector<std::string>{"Required key not found: x"});
    EXPECT_EQ(run<std::string>("1", true, "init", required).error, "Runtime: Required key not found: x");

    JsonReader reader;
    ASSERT_TRUE(reader.parse(R"({"a": {"b": {"name": "n", "port": 80}}})"));
    const JsonNode& root = *reader.root();
    std::string name;
    // The path leads to the mapping and the key is looked up inside it.
    EXPECT_TRUE(root.getRequiredAt("a/b", "name", name));
    EXPECT_EQ(name, "n");
    uint32_t port = 0;
    EXPECT_TRUE(root.readUIntAt("a/b", "port", port));
    EXPECT_EQ(port, 80u);

    LogCapture log;
    // For an optional read a missing path counts as an absent value: false and no message. The
    // required read below logs the path instead.
    EXPECT_FALSE(root.readUIntAt("a/c", "port", port));
    EXPECT_TRUE(log.take().empty());
    EXPECT_FALSE(root.getRequiredAt("a/c", "name", name));
    EXPECT_EQ(log.take(), std::vector<std::string>{"No node at path: a/c"});
}

TEST(JsonReads, SequenceAndMappingStores)
{
    // Hides the show template above within this test and joins the numbers, so {1, 0, 3} becomes
    // "1,0,3,".
    auto show = [](const std::vector<uint32_t>& values) {
        std::string text;
        for (uint32_t value : values)
            text += std::to_string(value) + ",";
        return text;
    };
    JsonReader reader;
    ASSERT_TRUE(reader.parse(R"({"list": [1, "x", 3], "map": {"a": "t", "n": 5}})"));
    const JsonNode& root = *reader.root();
    LogCapture log;

    // The 9 shows whether a read replaced the old content or left it alone.
    std::vector<uint32_t> values{9};
    EXPECT_TRUE(root.get("list", values));
    // A bad element does not end the read when the flag is clear: "x" turns into 0 in its place
    // and the 3 after it is still stored.
    EXPECT_EQ(show(values), "1,0,3,");
    EXPECT_EQ(log.take(), std::vector<std::string>{"Failed to store value: unexpected String type."});

    values = {9};
    EXPECT_TRUE(root.get("map", values));
    // A mapping is refused as a whole, before the vector is touched.
    EXPECT_EQ(show(values), "9,");
    EXPECT_EQ(log.take(), std::vector<std::string>{"Cannot store non-sequence value into a sequence type."});

    std::map<std::string, std::string> texts{{"old", "x"}};
    EXPECT_TRUE(root.readStringMap("map", texts));
    // The old entry is gone, so the map is replaced and not merged. The number 5 is no string, so
    // its key stays with an empty text.
    EXPECT_EQ(texts, (std::map<std::string, std::string>{{"a", "t"}, {"n", ""}}));
    EXPECT_EQ(log.take(), std::vector<std::string>{"Failed to store value: unexpected UnsignedInteger type."});
    // Again true with a message: the member exists but has the wrong kind.
    EXPECT_TRUE(root.get("list", texts));
    EXPECT_EQ(log.take(), std::vector<std::string>{"Cannot store non-mapping value into a mapping type."});

    // A throwing element ends the conversion at that element.
    JsonReader strict;
    strict.setThrowOnError(true);
    ASSERT_TRUE(strict.parse(R"({"k": [1, "x", 3]})"));
    values.clear();
    EXPECT_THROW(strict.root()->get("k", values), qv::JsonRuntimeError);
    // The vector has its full size before the elements are converted. The 1 is stored, "x" sets 0
    // and throws, and the third element keeps its initial 0.
    EXPECT_EQ(show(values), "1,0,0,");
}

TEST(JsonReads, AccessorsAssertOnMismatchAndReturnTheField)
{
    JsonReader reader;
    ASSERT_TRUE(reader.parse("[1.5, 7, \"s\"]"));
    const JsonNode& root = *reader.root();
    LogCapture log;
    EXPECT_EQ(root.childAt(1).asUInt(), 7u);
    EXPECT_EQ(root.childAt(2).asString(), "s");
    // Accessors that match the stored type leave no message, so the one checked further down
    // belongs to the mismatch.
    EXPECT_TRUE(log.lines().empty());

    double value = 1.5;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // On a mismatch the accessor does not convert: it returns the low 32 bits of the stored
    // double. For 1.5, which is 0x3FF8000000000000, that is 0 and not 1.
    EXPECT_EQ(root.childAt(0).asUInt(), static_cast<uint32_t>(bits));
    ASSERT_EQ(log.lines().size(), 1u);
    // The mismatch is logged at assertion level and execution goes on, as the value above shows.
    EXPECT_EQ(log.entries()[0].level, LogLevel::Assert);
    EXPECT_NE(log.entries()[0].text.find("Integer == mScalarTag || UnsignedInteger == mScalarTag"), std::string::npos);
    EXPECT_NE(log.entries()[0].text.find("Json::asUInt(): Value type mismatch."), std::string::npos);
}
