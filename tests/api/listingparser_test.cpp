/*
 * Checks how folder listings become FileEntry values, from single rows up to whole JSON documents.
 * A row holds name, type, feature, size, mtime, mtimeus, access and hash, separated by seven bars,
 * and its name is joined to the folder. A document carries such rows as base64 text under
 * "filelist", or as JSON objects under "files". Bad rows and entries are left out while their
 * neighbours are kept, but a file list that cannot be decoded yields no entries at all.
 */
#include "apiclient/ListingParser.h"

#include "arch/JsonReader.h"
#include "support/logcapture.h"
#include "tests/support/base64encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

using zx::velmorant::FileEntry;
using zx::velmorant::formatListingRow;
using zx::velmorant::parseListing;
using zx::velmorant::parseListingRow;

namespace {

std::vector<FileEntry> parseJson(const std::string& json)
{
    JsonReader reader;
    EXPECT_TRUE(reader.parse(json)) << json;
    std::vector<FileEntry> entries;
    parseListing(*reader.root(), entries);
    return entries;
}

// The folder goes into the JSON unescaped, so it must not hold quotes or backslashes. The rows
// may, since they are base64 by then.
std::string binaryListing(const std::string& folder, const std::string& rows)
{
    return R"({"path": ")" + folder + R"(", "filelist": ")" + base64Encode(rows) + R"("})";
}

std::vector<std::string> paths(const std::vector<FileEntry>& entries)
{
    std::vector<std::string> out;
    for (const FileEntry& entry : entries)
        out.push_back(entry.path.genericString());
    return out;
}

bool anyLineContains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

} // namespace

TEST(ListingRow, readsFieldsFromTheRightSoNamesMayHoldBars)
{
    FileEntry entry;
    // There are eight bars here. Counting seven from the right sets off the empty hash, 7, four
    // zeros and 2, and leaves "a|b" as the name.
    ASSERT_TRUE(parseListingRow("/f", "a|b|2|0|0|0|0|7|", entry));
    EXPECT_EQ(entry.path.genericString(), "/f/a|b");
    EXPECT_EQ(entry.type, 2);
    EXPECT_EQ(entry.access, 7);
    EXPECT_EQ(entry.hash, "");

    ASSERT_TRUE(parseListingRow("/f", "|4|1|10|20|30|6|abc", entry));
    EXPECT_EQ(entry.path.genericString(), "/f") << "an empty name is the folder itself";
    EXPECT_EQ(entry.type, 4);
    EXPECT_EQ(entry.feature, 1);
    EXPECT_EQ(entry.size, 10u);
    EXPECT_EQ(entry.mtime, 20);
    EXPECT_EQ(entry.mtimeus, 30u);
    EXPECT_EQ(entry.access, 6);
    EXPECT_EQ(entry.hash, "abc");
}

TEST(ListingRow, readsNumbersLikeTheStrtolFamily)
{
    FileEntry entry;
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 7x" gives 7 and "abc" gives 0. A -1 wraps to 0xFFFF in the 16-bit feature.
    ASSERT_TRUE(parseListingRow("/f", "n| 7x|-1|18446744073709551615|-5|abc|+4|h", entry));
    EXPECT_EQ(entry.type, 7);
    EXPECT_EQ(entry.feature, 0xFFFF);
    EXPECT_EQ(entry.size, ULLONG_MAX);
    EXPECT_EQ(entry.mtime, -5);
    EXPECT_EQ(entry.mtimeus, 0u);
    EXPECT_EQ(entry.access, 4);

    ASSERT_TRUE(parseListingRow("/f", "n|70000|0|0|0|0|0|", entry));
    // The low 16 bits are kept without an error: 70000 - 65536 = 4464.
    EXPECT_EQ(entry.type, 70000 & 0xFFFF);

    // Every field against the C library on the same text, limits and signs included.
    for (const char* text : {"0", "007", "", "abc", "-", "+", " \t\v\f\r 12", "-0", "65537", "2147483648",
                             "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                             "-9223372036854775809", "18446744073709551615", "18446744073709551616",
                             "-18446744073709551615", "-18446744073709551616", "99999999999999999999999"}) {
        SCOPED_TRACE(text);
        const std::string field = text;
        // The same text fills all six number fields, so each conversion meets every limit. For the
        // unsigned fields, "-18446744073709551615" wraps to 1, and "18446744073709551616" is held
        // at ULLONG_MAX.
        ASSERT_TRUE(parseListingRow("/f", "n|" + field + "|" + field + "|" + field + "|" + field + "|" + field + "|" + field + "|", entry));
        EXPECT_EQ(entry.type, static_cast<uint16_t>(std::strtol(text, nullptr, 10)));
        EXPECT_EQ(entry.feature, static_cast<uint16_t>(std::strtol(text, nullptr, 10)));
        EXPECT_EQ(entry.size, std::strtoull(text, nullptr, 10));
        EXPECT_EQ(entry.mtime, std::strtoll(text, nullptr, 10));
        EXPECT_EQ(entry.mtimeus, std::strtoull(text, nullptr, 10));
        // The width of long depends on the platform, so the expected value is computed here, not
        // written out. Where long has 64 bits, "2147483648" is read whole and then narrows to
        // -2147483648.
        EXPECT_EQ(entry.access, static_cast<int32_t>(std::strtol(text, nullptr, 10)));
    }
}

TEST(ListingRow, refusesMalformedRowsAndNamesThatLeaveTheFolder)
{
    // Inside a folder the name must be a single component, so "/", "\" and the names "." and ".."
    // are refused, while "..." is an ordinary name. Without a folder a name may be a whole path,
    // but no component may be "..", whichever separator ends it: "/a/..\" fails and "/a/..b"
    // passes.
    const struct {
        const char* folder;
        const char* row;
        bool parses;
    } cases[] = {
        {"/f", "", false},
        {"/f", "n|1|2|3|4|5|6", false},        // six bars
        {"/f", "||||||", false},               // six bars, the last search starts at 0
        {"/f", "|||||||", true},               // seven bars: empty name, zeros
        {"/f", "..|2|0|0|0|0|7|", false},
        {"/f", ".|2|0|0|0|0|7|", false},
        {"/f", "a/b|4|0|0|0|0|7|", false},
        {"/f", "a\\b|4|0|0|0|0|7|", false},
        {"/f", "../x|4|0|0|0|0|7|", false},
        {"/f", "...|4|0|0|0|0|7|", true},
        {"", "C:/|2|0|0|0|0|7|", true},        // the roots listing names whole roots
        {"", "//nas/share/|2|0|0|0|0|7|", true},
        {"", "..|2|0|0|0|0|7|", false},
        {"", "../x|2|0|0|0|0|7|", false},
        {"", "/a/..\\|2|0|0|0|0|7|", false},
        {"", "/a/..b|2|0|0|0|0|7|", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " : " + c.row);
        FileEntry entry;
        EXPECT_EQ(parseListingRow(c.folder, c.row, entry), c.parses);
    }
}

TEST(ListingRow, readsNamesThatAreNotUtf8AsLatin1)
{
    FileEntry entry;
    // The byte E9 followed by a bar is not valid UTF-8, so the name is read as Latin-1 and é
    // becomes C3 A9. The second row already holds those two bytes and must not be converted again.
    ASSERT_TRUE(parseListingRow("/f", "caf\xe9|4|0|0|0|0|7|", entry));
    EXPECT_EQ(entry.path.string(), "/f/caf\xc3\xa9");
    ASSERT_TRUE(parseListingRow("/f", "caf\xc3\xa9|4|0|0|0|0|7|", entry));
    EXPECT_EQ(entry.path.string(), "/f/caf\xc3\xa9");
}

TEST(ListingRow, formatIsTheInverseOfParse)
{
    FileEntry written;
    written.type = 0x14;
    written.feature = 2;
    written.size = 123456789012ull;
    written.mtime = -3;
    written.mtimeus = 1700000000000001ull;
    written.access = 6;
    written.hash = "d41d8cd9";
    FileEntry read;
    // The name is passed separately and written.path stays unset. Its bar needs no escaping,
    // because parsing counts from the right.
    ASSERT_TRUE(parseListingRow("/x", formatListingRow("a|b", written), read));
    EXPECT_EQ(read.path.string(), "/x/a|b");
    EXPECT_EQ(read.type, written.type);
    EXPECT_EQ(read.feature, written.feature);
    EXPECT_EQ(read.size, written.size);
    EXPECT_EQ(read.mtime, written.mtime);
    EXPECT_EQ(read.mtimeus, written.mtimeus);
    EXPECT_EQ(read.access, written.access);
    EXPECT_EQ(read.hash, written.hash);
}

TEST(Listing, binaryRowsSkipEmptyPiecesSilentlyAndCountMalformedOnes)
{
    LogCapture log;
    auto entries = parseJson(binaryListing("/d", "a|4|0|1|2|3|6|\n\n"));
    EXPECT_EQ(paths(entries), std::vector<std::string>{"/d/a"});
    EXPECT_FALSE(anyLineContains(log.take(), "malformed"));

    // Two rows count as malformed, one for its missing bars and one for the name "..", and the
    // good row between them is still read.
    entries = parseJson(binaryListing("/d", "no bars here\nb|2|0|0|0|0|7|\n..|2|0|0|0|0|7|"));
    EXPECT_EQ(paths(entries), std::vector<std::string>{"/d/b"});
    EXPECT_TRUE(anyLineContains(log.take(), "Listing of /d: skipped 2 malformed row(s)."));
}

TEST(Listing, badBase64GivesAWarningAndNoEntriesEvenWithFiles)
{
    LogCapture log;
    // "YWJjZ" has five characters, and the one left over after a group of four cannot make up a
    // byte. The failure is final: the files array is not used instead.
    const auto entries = parseJson(R"({"path": "/d", "filelist": "YWJjZ", "files": [{"name": "x"}]})");
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(anyLineContains(log.take(), "Listing of /d: the file list is not valid base64; no entries read."));
}

TEST(Listing, logsItsTimingAtDebugLevel)
{
    LogCapture log;
    parseJson(binaryListing("/d", "a|4|0|1|2|3|6|"));
    const auto lines = log.take();
    EXPECT_TRUE(anyLineContains(lines, "Parsing list /d"));
    EXPECT_TRUE(anyLineContains(lines, "Start working on encoded base 64 data..."));
    // The elapsed time follows this text and differs from run to run, so only the part before it
    // is matched.
    EXPECT_TRUE(anyLineContains(lines, "Time consumed by decode base 64 & prepare a list count: 1 is : "));
}

TEST(Listing, filesArrayIsReadWhenThereIsNoFileList)
{
    const auto entries = parseJson(R"({"path": "/d/", "filelist": "", "files": [
        {"name": "a", "hash": "h", "access": 6, "mtime": 5, "mtimeus": 5000000, "size": 9, "type": 65540,
         "feature": 2},
        {"name": "b"},
        {"name": "..", "type": 2},
        {"name": "c/d", "type": 4}
    ]})");
    // ".." and "c/d" are dropped under the same name rules as in rows, and the trailing slash of
    // "/d/" is not doubled.
    ASSERT_EQ(paths(entries), (std::vector<std::string>{"/d/a", "/d/b"}));
    EXPECT_EQ(entries[0].hash, "h");
    EXPECT_EQ(entries[0].access, 6);
    EXPECT_EQ(entries[0].mtime, 5);
    EXPECT_EQ(entries[0].mtimeus, 5000000u);
    EXPECT_EQ(entries[0].size, 9u);
    // 65540 is 65536 + 4, so 4 remains.
    EXPECT_EQ(entries[0].type, 4) << "stored in 16 bits";
    EXPECT_EQ(entries[0].feature, 2);
    EXPECT_EQ(entries[1].type, 0);
}

TEST(Listing, filesThatAreNoNonEmptyArrayGiveNothing)
{
    EXPECT_TRUE(parseJson(R"({"path": "/d", "files": {}})").empty());
    EXPECT_TRUE(parseJson(R"({"path": "/d", "files": []})").empty());
    EXPECT_TRUE(parseJson(R"({"path": "/d"})").empty());
}

TEST(Listing, withoutPathTheEntriesAreBareNamesAndRootsKeepTheirSeparators)
{
    EXPECT_EQ(paths(parseJson(R"({"files": [{"name": "x"}]})")), std::vector<std::string>{"x"});
    // Each root keeps its final separator, since without it "C:" would no longer name the root
    // folder. The backslash shows as a slash because paths() returns the generic form.
    EXPECT_EQ(paths(parseJson(binaryListing("", "/|2|0|0|0|0|7|\nC:\\|2|0|0|0|0|7|"))),
              (std::vector<std::string>{"/", "C:/"}));
}
