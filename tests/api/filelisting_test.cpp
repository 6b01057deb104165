/*
 * Runs listings through readFileListing and writeFileListing and compares the results with literal
 * values. Reading goes into a fresh FileListing, so a key the document lacks shows up as that
 * field's default. Two ways of failing are covered: an ordinary document logs a bad value and
 * reading carries on, while one opened in throwing mode raises qv::JsonRuntimeError.
 */
#include "apiclient/FileListing.h"

#include "api/valuetestsupport.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

using zx::velmorant::FileListing;
using zx::velmorant::readFileListing;
using zx::velmorant::writeFileListing;
using zx::velmorant::writeStringArray;

namespace {

FileListing readListing(const std::string& json)
{
    ParsedJson document(json);
    FileListing listing;
    readFileListing(document.root(), listing);
    return listing;
}

} // namespace

TEST(FileListing, roundTripsThroughItsJsonForm)
{
    FileListing written;
    written.path = "C:/data/";
    written.files.resize(2);
    // 123456789012 and 1700000000000001 need more than 32 bits and -2 needs a sign, so narrowing
    // while writing or reading would break the comparison below.
    written.files[0] = {"a.txt", "9e107d9d", 4, 6, 123456789012ull, -2, 1700000000000001ull};
    written.files[1] = {"sub", "", 2, 7, 0, 1700000000, 0};
    written.supportedHashType = {"md5", "sha1"};

    const FileListing read = readListing(writtenJson([&](JsonWriter& writer) { writeFileListing(writer, written); }));
    EXPECT_EQ(read.path, written.path);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.supportedHashType, written.supportedHashType);
    // This must stop the test: with fewer entries the loop would index past the end of read.files.
    ASSERT_EQ(read.files.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.files[i].name, written.files[i].name);
        EXPECT_EQ(read.files[i].hash, written.files[i].hash);
        EXPECT_EQ(read.files[i].type, written.files[i].type);
        EXPECT_EQ(read.files[i].access, written.files[i].access);
        EXPECT_EQ(read.files[i].size, written.files[i].size);
        EXPECT_EQ(read.files[i].mtime, written.files[i].mtime);
        EXPECT_EQ(read.files[i].mtimeus, written.files[i].mtimeus);
    }
}

TEST(FileListing, filesMustBeAnArrayAndAbsentKeysKeepTheirFields)
{
    EXPECT_TRUE(readListing(R"({"path": "/p", "error": "No such file"})").files.empty());
    EXPECT_EQ(readListing(R"({"path": "/p", "error": "No such file"})").error, "No such file");
    EXPECT_TRUE(readListing(R"({"path": "/p", "files": []})").files.empty());

    LogCapture log;
    EXPECT_TRUE(readListing(R"({"path": "/p", "files": {}})").files.empty());
    // The second take() below expects only its own message, so each take() also has to empty the
    // capture.
    EXPECT_EQ(log.take(), std::vector<std::string>{"Cannot store non-sequence value into a sequence type."});

    const FileListing listing = readListing(R"({"files": [{"name": "a", "type": 70000, "size": 3}]})");
    ASSERT_EQ(listing.files.size(), 1u);
    EXPECT_EQ(listing.files[0].hash, "") << "an entry without hash has none";
    EXPECT_EQ(listing.files[0].type, 0) << "70000 does not fit";
    EXPECT_EQ(listing.files[0].size, 3u) << "fields after the error are still read";
    EXPECT_EQ(log.take(), std::vector<std::string>{"Failed to store value: value out of range."});
}

TEST(FileListing, throwingDocumentStopsAtTheFirstBadEntry)
{
    ParsedJson document(R"({"path": "/p", "files": [{"name": "a"}, {"name": 5}]})", true);
    FileListing listing;
    EXPECT_THROW(readFileListing(document.root(), listing), qv::JsonRuntimeError);
    // The path was stored before the throw and is not rolled back, so a caller that catches the
    // exception holds a partly filled listing.
    EXPECT_EQ(listing.path, "/p");
}

TEST(FileListing, stringArraysKeepTheirOrder)
{
    EXPECT_EQ(writtenJson([](JsonWriter& writer) { writeStringArray(writer, {}); }), "[]");
    // "b" comes before "a" so that sorted output would fail.
    EXPECT_EQ(writtenJson([](JsonWriter& writer) { writeStringArray(writer, {"b", "a", "\"q\""}); }),
              R"(["b","a","\"q\""])");
}
