/*
 * Checks how JSON trees are copied, moved, searched, turned into text and destroyed. Most tests
 * parse a short text, take the reader's root and compare the written or shown form of the nodes
 * afterwards. Failed lookups are followed through the captured log and the two shared empty nodes,
 * which carry the choice between logging and throwing along a chain of calls.
 */
#include "arch/JsonNode.h"
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <memory>

using qv::JsonNode;

namespace {

// A reader-built document; its nodes live as long as the returned reader.
std::unique_ptr<JsonReader> parsed(const std::string& text)
{
    auto reader = std::make_unique<JsonReader>();
    EXPECT_TRUE(reader->parse(text)) << text;
    return reader;
}

std::string written(const JsonNode& node)
{
    JsonWriter writer;
    writer.writeNode(node);
    return writer.getString();
}

// Arrays inside one another: a depth of 3 gives "[[[]]]".
std::string nested(size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

} // namespace

TEST(JsonNode, CopyOfReaderDocumentOutlivesTheReader)
{
    JsonNode copy;
    auto reader = parsed(R"({"a": {"b": [1, "x"]}, "c": true})");
    copy = *reader->root();
    // The text is taken while the reader still lives. After the reset, a copy that still pointed
    // into the reader's storage would be reading freed memory.
    std::string before = written(copy);
    reader.reset();
    EXPECT_EQ(written(copy), before);
    EXPECT_EQ(copy.child("a").child("b").childAt(1).asString(), "x");
}

TEST(JsonNode, MoveLeavesTheSourceEmpty)
{
    auto reader = parsed(R"({"a": [1, 2]})");
    JsonNode source(*reader->root());
    source.enableExceptions();
    JsonNode target(std::move(source));
    EXPECT_EQ(target.size(), 1u);
    EXPECT_TRUE(target.throwsOnError());
    // The throw flag moves along with the content, and the source stays usable as an undefined
    // node of size 0.
    EXPECT_EQ(source.kind(), JsonNode::Undefined);
    EXPECT_FALSE(source.throwsOnError());
    EXPECT_EQ(source.size(), 0u);

    // Self-move through a reference, which must leave the content as it was.
    JsonNode& alias = target;
    target = std::move(alias);
    EXPECT_EQ(written(target), "{\n \"a\": [\n  1,\n  2\n ]\n}");
}

TEST(JsonNode, AssigningADescendantToItsAncestorKeepsTheDescendant)
{
    auto reader = parsed(R"({"a": {"b": [1, 2]}, "c": 3})");
    JsonNode byMove(*reader->root());
    // The source lies inside the tree being replaced. Releasing the old content first would
    // destroy the very node that is to be kept; the copy below has the same hazard.
    byMove = std::move(*byMove.childByKey("a"));
    EXPECT_EQ(written(byMove), "{\n \"b\": [\n  1,\n  2\n ]\n}");

    JsonNode byCopy(*reader->root());
    byCopy = *byCopy.childByKey("a");
    EXPECT_EQ(written(byCopy), "{\n \"b\": [\n  1,\n  2\n ]\n}");
}

TEST(JsonNode, PathLookups)
{
    // The empty string is a valid key here, at the root and inside "a", so that paths with empty
    // parts have something to find.
    auto reader = parsed(R"({"": {"x": 1}, "a": {"": {"b": 2}, "b": 3}, "s": [1]})");
    const JsonNode& root = *reader->root();
    struct Case {
        const char* path;
        const char* found;
    };
    // Each slash separates two keys, even empty ones: "a//b" goes through "a" and "" to 2, while
    // "a/b" gives 3. The empty path is the node itself, and a null expectation means not found.
    const Case cases[] = {
        {"", "object"}, {"a/b", "3"}, {"a//b", "2"}, {"/x", "1"}, {"a/", "object"}, {"a/c", nullptr}, {"b", nullptr},
    };
    for (const Case& c : cases) {
        const JsonNode* node = root.childByPath(c.path);
        if (!c.found) {
            EXPECT_EQ(node, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(node, nullptr) << c.path;
        EXPECT_EQ(node->toText(), c.found) << c.path;
    }
}

TEST(JsonNode, WrongKindLookupsLogAndGiveTheEmptyNode)
{
    auto reader = parsed(R"({"s": [1, 2, 3]})");
    const JsonNode& root = *reader->root();
    LogCapture log;

    EXPECT_EQ(root.childByPath("s/x"), nullptr);
    EXPECT_EQ(&root.childAt(0), &JsonNode::sEmptyNode);
    EXPECT_EQ(&root.child("s").childAt(3), &JsonNode::sEmptyNode);
    EXPECT_EQ(&root.child("s").child("x"), &JsonNode::sEmptyNode);
    EXPECT_EQ(&root.child("missing"), &JsonNode::sEmptyNode);
    // Five lookups but four messages: a key missing from a real mapping gives the empty node
    // silently.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Trying to search in a node that's not a mapping.",
                                                    "Trying to index into non-sequence node.",
                                                    "Index into sequence out of range.",
                                                    "Trying to search in a node that's not a mapping."}));
}

TEST(JsonNode, ThrowingNodeCarriesItsChoiceThroughMissingKeys)
{
    auto reader = parsed(R"({"s": [1]})");
    JsonNode doc(*reader->root());
    doc.enableExceptions();
    const JsonNode& missing = doc.child("absent");
    EXPECT_EQ(&missing, &JsonNode::sEmptyThrowingNode);
    // The flag set on the copied root has reached its child "s" too. The bad index itself does not
    // throw; it hands on the throwing empty node.
    EXPECT_EQ(&doc.child("s").childAt(5), &JsonNode::sEmptyThrowingNode);

    uint32_t out = 0;
    try {
        missing.getRequired("x", out);
        FAIL() << "no exception";
    } catch (const qv::JsonRuntimeError& error) {
        EXPECT_STREQ(error.what(), "Required key not found: x");
    }
}

TEST(JsonNode, ReportErrorLogsAndThrowsOnlyWhenAsked)
{
    LogCapture log;
    JsonNode lenient(false);
    lenient.reportError("bad", JsonNode::Runtime);
    EXPECT_EQ(log.take(), std::vector<std::string>{"bad"});

    JsonNode strict(true);
    EXPECT_THROW(strict.reportError("range", JsonNode::OutOfBounds), qv::JsonOutOfBoundsError);
    EXPECT_THROW(strict.reportError("runtime", JsonNode::Runtime), qv::JsonRuntimeError);
    // Throwing does not replace logging: both messages are there as well.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"range", "runtime"}));
}

TEST(JsonNode, TextForms)
{
    // Doubles are shown with 17 significant digits, so 0.1 ends in a 1. Strings get quotes around
    // them, but a quote inside is not escaped.
    auto reader = parsed(R"([{}, [], null, true, false, -12, 18446744073709551615, 0.1, 1e300, "a\"b"])");
    const char* expected[] = {"object", "array", "null", "true", "false", "-12", "18446744073709551615",
                              "0.10000000000000001", "1.0000000000000001e+300", "\"a\"b\""};
    const JsonNode& root = *reader->root();
    ASSERT_EQ(root.size(), std::size(expected));
    for (size_t i = 0; i < root.size(); ++i) {
        EXPECT_EQ(root.childAt(i).toText(), expected[i]);
        EXPECT_EQ(root.childAt(i).kind() == JsonNode::Scalar ? root.childAt(i).size() : 0, 0u);
    }

    // An undefined node gives an empty text and prints "undefined" to standard output instead.
    testing::internal::CaptureStdout();
    EXPECT_EQ(JsonNode().toText(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "undefined");
}

TEST(JsonNode, DeepestAcceptedTreeCopiesAndDestroys)
{
    // Takes copying, setting the flag, writing and destroying to the deepest nesting the reader
    // accepts. Both sources are gone before the second copy is written out.
    auto reader = parsed(nested(JsonReader::sMaxDepth));
    auto copy = std::make_unique<JsonNode>(*reader->root());
    copy->enableExceptions();
    JsonNode second;
    copy->copyTo(second);
    copy.reset();
    reader.reset();
    JsonReader again;
    EXPECT_TRUE(again.parse(written(second)));
    EXPECT_EQ(again.root()->size(), 1u);
}

TEST(JsonNode, KeyOrderIsStdStringOrder)
{
    // Chosen for a comparison that might look at several bytes at once: keys equal in their first
    // eight bytes, keys with NUL bytes ("a" before "a\0" before "a\0b") and bytes from 0x80 up,
    // which must sort as unsigned.
    const std::string keys[] = {"", "a", "ab", "abcdefgh", "abcdefghi", "abcdefgH", "abcdefgh\x80", "abcdefgh\x7f",
                                "B", "b", std::string("a\0b", 3), std::string("a\0", 2), "\xff", "\x80zzzzzzzzz",
                                "transferId", "transferFileFlags", "bytesTransferred", "bytesTotal"};
    qv::JsonKeyLess less;
    for (const std::string& a : keys) {
        // Also pairs each key with itself, where less must be false.
        for (const std::string& b : keys)
            EXPECT_EQ(less(a, b), a < b) << a << " / " << b;
    }
}
