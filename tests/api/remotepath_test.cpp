/*
 * Pins down how remote paths are parsed, joined, compared and normalized, whatever separators the
 * local machine uses. Most tests walk a table, with SCOPED_TRACE naming the case that failed. The
 * original text survives in string(), while genericString() shows forward slashes with repeats
 * collapsed. Comparison works on the elements, so two spellings of one path are equal and collide
 * as map keys.
 */
#include "apiclient/RemotePath.h"

#include <gtest/gtest.h>

#include <map>

using zx::velmorant::joinListingPath;
using zx::velmorant::normalizePath;
using zx::velmorant::RemotePath;

namespace {

// One path and the expected answer to each question about it. Root name and root directory are
// independent: "C:a" has the first without the second, "/a" the second without the first.
struct GrammarCase {
    const char* text;
    const char* generic;
    const char* rootName;
    bool rootDirectory;
    const char* filename;
    const char* parent; // generic form
};

// The server's grammar on any machine: both separators, drive and network roots, repeated
// separators collapsed, a trailing separator as the last element ".".
const GrammarCase kGrammar[] = {
    {"", "", "", false, "", ""},
    {"/", "/", "", true, "/", ""},
    {"C:", "C:", "C:", false, "C:", ""},
    {"C:/", "C:/", "C:", true, "/", "C:"},
    {"C:\\", "C:/", "C:", true, "/", "C:"},
    {"C:\\data\\a.txt", "C:/data/a.txt", "C:", true, "a.txt", "C:/data"},
    {"C:a", "C:a", "C:", false, "a", "C:"},
    {"AB$:\\x", "AB$:/x", "AB$:", true, "x", "AB$:/"},
    {"1:/x", "1:/x", "", false, "x", "1:"},
    {"/home//user/", "/home/user/", "", true, ".", "/home/user"},
    {"a\\\\b", "a/b", "", false, "b", "a"},
    {"\\\\server\\share\\f", "//server/share/f", "//server", true, "f", "//server/share"},
    {"//server", "//server", "//server", false, "//server", ""},
    {"\\\\?\\C:\\x", "//?/C:/x", "//?/", false, "x", "//?/C:"},
    {"//./pipe", "//./pipe", "//./", false, "pipe", "//./"},
    {"///x", "/x", "", true, "x", "/"},
    {"a/./../b", "a/./../b", "", false, "b", "a/./.."},
    {"/a/.", "/a/.", "", true, ".", "/a"},
    {"/a", "/a", "", true, "a", "/"},
};

} // namespace

// For example "/home//user/" keeps its text, reads generically as "/home/user/", has the filename
// "." and the parent "/home/user". In "1:/x" the digit does not make a drive, so "1:" is an
// ordinary element. Taking parents ends at the empty path: "C:/" gives "C:", which gives "".
TEST(RemotePath, followsTheServerGrammar)
{
    for (const GrammarCase& c : kGrammar) {
        SCOPED_TRACE(c.text);
        const RemotePath path(c.text);
        EXPECT_EQ(path.string(), c.text);
        EXPECT_EQ(path.genericString(), c.generic);
        EXPECT_EQ(path.rootName(), c.rootName);
        EXPECT_EQ(path.hasRootDirectory(), c.rootDirectory);
        EXPECT_EQ(path.filename(), c.filename);
        // The parent is compared in generic form, so the table does not settle which separators
        // its own text keeps.
        EXPECT_EQ(path.parentPath().genericString(), c.parent);
    }
}

TEST(RemotePath, elementsNameRootNameRootDirectoryAndTrailingSeparator)
{
    using Elements = std::vector<std::string>;
    // The root directory is reported as "/" even where the text has a backslash, and the trailing
    // separator adds the "." at the end.
    EXPECT_EQ(RemotePath("C:\\a\\b\\").elements(), (Elements{"C:", "/", "a", "b", "."}));
    EXPECT_EQ(RemotePath("//srv/share").elements(), (Elements{"//srv", "/", "share"}));
    EXPECT_EQ(RemotePath("a//b").elements(), (Elements{"a", "b"}));
    EXPECT_TRUE(RemotePath("C:/").isRoot());
    EXPECT_TRUE(RemotePath("/").isRoot());
    EXPECT_FALSE(RemotePath("/a").isRoot());
    EXPECT_TRUE(RemotePath("/a/").hasTrailingSeparator());
    // The slash of "C:/" is its root directory and does not count as a trailing separator.
    EXPECT_FALSE(RemotePath("C:/").hasTrailingSeparator());
}

TEST(RemotePath, appendPutsOneSeparatorUnlessOneIsThere)
{
    // Unlike std::filesystem, a right side that starts with a separator does not replace the left:
    // "a" and "/b" give "a/b". A bare drive gets no separator, because "C:/b" would name something
    // other than "C:b". Separators already in the text stay as written.
    const struct {
        const char* left;
        const char* right;
        const char* text;
    } cases[] = {
        {"a", "b", "a/b"},   {"a/", "b", "a/b"},   {"a\\", "b", "a\\b"}, {"C:", "b", "C:b"},
        {"a", "/b", "a/b"},  {"", "b", "b"},       {"a", "", "a"},       {"C:/x", "y\\z", "C:/x/y\\z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " / " + c.right);
        EXPECT_EQ((RemotePath(c.left) / RemotePath(c.right)).string(), c.text);
    }
}

// Ordering by raw text would put "a-c" before "a/b", since '-' (0x2D) sorts below '/' (0x2F).
TEST(RemotePath, comparesWhatThePathsNameOnTheServer)
{
    EXPECT_EQ(RemotePath("C:\\data\\a"), RemotePath("C:/data//a"));
    EXPECT_EQ(RemotePath("\\\\srv\\x"), RemotePath("//srv/x"));
    EXPECT_NE(RemotePath("a"), RemotePath("A"));
    // The trailing separator counts as one more element, ".", so these two differ.
    EXPECT_NE(RemotePath("/a"), RemotePath("/a/"));
    // Element by element: the element "a" comes before "a-c".
    EXPECT_LT(RemotePath("a/b"), RemotePath("a-c"));
    EXPECT_LT(RemotePath("a"), RemotePath("a/b"));

    std::map<RemotePath, int> keys;
    EXPECT_TRUE(keys.emplace("C:\\data\\x", 1).second);
    // The second spelling finds the first one's entry, so nothing is inserted and the value stays
    // 1.
    EXPECT_FALSE(keys.emplace("C:/data//x", 2).second);
    EXPECT_EQ(keys.size(), 1u);
}

TEST(RemotePath, normalizePathSettlesTheTrailingSeparator)
{
    // In these cases 0x2 by itself yields a trailing separator, while 0x0, 0x4 and 0x3 take it
    // away. A root keeps its slash under each option tried, and "C:" gains one with 0x2. A final
    // "." is treated like a trailing separator, but ".." is left unresolved.
    const struct {
        const char* text;
        unsigned options;
        const char* generic;
    } cases[] = {
        {"/home//user/", 0x2, "/home/user/"},
        {"/home/user", 0x2, "/home/user/"},
        {"/home/user/", 0x0, "/home/user"},
        {"/home/user/", 0x4, "/home/user"},
        {"/", 0x0, "/"},
        {"/", 0x2, "/"},
        {"/", 0x3, "/"},
        {"C:", 0x2, "C:/"},
        {"C:\\", 0x0, "C:/"},
        {"C:\\", 0x2, "C:/"},
        {"/a/b/", 0x3, "/a/b"},
        {"/a/b/", 0x2, "/a/b/"},
        {"a/../b//", 0x0, "a/../b"},
        {"\\\\srv\\share\\", 0x2, "//srv/share/"},
        {"C:/x/.", 0x2, "C:/x/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with " + std::to_string(c.options));
        EXPECT_EQ(normalizePath(RemotePath(c.text), c.options).genericString(), c.generic);
    }
}

TEST(RemotePath, joinListingPathPutsExactlyOneSlash)
{
    // The slash is added or dropped depending on both sides. An empty side adds none, so "b" does
    // not turn into the absolute "/b".
    EXPECT_EQ(joinListingPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(joinListingPath("/a", "b"), "/a/b");
    EXPECT_EQ(joinListingPath("/a/", "b"), "/a/b");
    EXPECT_EQ(joinListingPath("/a", "/b"), "/a/b");
    EXPECT_EQ(joinListingPath("", "b"), "b");
    EXPECT_EQ(joinListingPath("/a", ""), "/a");
}
