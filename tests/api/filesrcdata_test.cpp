/*
 * Pins the JSON forms of a transfer source and of the map from destinations to sources. The
 * helpers build a source, turn it into text and parse text back; parsing goes into an object that
 * already holds other values, so leftovers are noticed. A source can be a bare path string, an
 * object with filters, or an object with file details as well. Reading also takes manifest
 * entries, which use keys of their own.
 */
#include "apiclient/FileSrcData.h"

#include "api/valuetestsupport.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

using zx::velmorant::addFileDestMapping;
using zx::velmorant::FileDestMapping;
using zx::velmorant::FileSrcData;
using zx::velmorant::readFileSrcData;
using zx::velmorant::RemotePath;
using zx::velmorant::writeFileDestMapping;
using zx::velmorant::writeFileSrcData;

namespace {

FileSrcData source(const char* path, uint16_t flags = 0, std::vector<std::string> include = {},
                   std::vector<std::string> exclude = {})
{
    FileSrcData data;
    data.src = RemotePath(path);
    data.flags = flags;
    data.include = std::move(include);
    data.exclude = std::move(exclude);
    return data;
}

std::string written(const FileSrcData& data)
{
    return writtenJson([&](JsonWriter& writer) { writeFileSrcData(writer, data); });
}

FileSrcData read(const std::string& json)
{
    ParsedJson document(json);
    // The target starts with a path, flags 9 and an include entry. Tests that expect flags 0 or an
    // empty include list therefore show that reading resets these fields instead of merging into
    // them.
    FileSrcData data = source("stale", 9, {"stale"});
    readFileSrcData(document.root(), data);
    return data;
}

// Compares field by field, so that a failure names the field that differs.
void expectSame(const FileSrcData& a, const FileSrcData& b)
{
    EXPECT_EQ(a.src, b.src);
    EXPECT_EQ(a.include, b.include);
    EXPECT_EQ(a.exclude, b.exclude);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.mtimeus, b.mtimeus);
    EXPECT_EQ(a.access, b.access);
}

} // namespace

TEST(FileSrcData, writesTheShortestOfItsThreeForms)
{
    // With flags 0 and no filters the path alone is enough. Backslashes become slashes on writing,
    // and an empty filter list gets no key.
    EXPECT_EQ(written(source("C:\\data\\a.txt")), R"("C:/data/a.txt")");
    EXPECT_EQ(written(source("/d", 0, {}, {"*.tmp"})), R"({"src":"/d","exclude":["*.tmp"]})");
    EXPECT_EQ(written(source("/d", 0, {"*.mp4", "*/folder"})), R"({"src":"/d","include":["*.mp4","*/folder"]})");

    FileSrcData file = source("//srv\\share\\f");
    file.flags = FileSrcData::File;
    file.size = 10;
    file.access = 6;
    file.mtimeus = 1700000000123456;
    EXPECT_EQ(written(file), R"({"src":"//srv/share/f","flags":4,"size":10,"access":6,"mtimeus":1700000000123456})");

    FileSrcData folder = source("/d", FileSrcData::EmptyFolder, {"a"}, {"b"});
    // Flags bring size, access and mtimeus with them even when these are 0. The size matters to
    // the reader, which ignores flags in an object that has none.
    EXPECT_EQ(written(folder), R"({"src":"/d","include":["a"],"exclude":["b"],"flags":2,"size":0,"access":0,"mtimeus":0})");
}

TEST(FileSrcData, everyWrittenFormReadsBack)
{
    // 0x14 is File (4) plus the bit 0x10, and 1 << 40 does not fit in 32 bits, so dropping
    // unfamiliar flags or narrowing the size would fail here.
    FileSrcData full = source("/d/f", 0x14, {"*.mp4"}, {"*/tmp"});
    full.size = 1ull << 40;
    full.access = 5;
    full.mtimeus = 42;
    for (const FileSrcData& original : {source("/a/b"), source("/d", 0, {"x"}, {"y"}), full}) {
        SCOPED_TRACE(original.src.string());
        expectSame(read(written(original)), original);
    }
}

TEST(FileSrcData, readsAServersManifestEntry)
{
    FileSrcData data = read(R"({"srcPath": "/x", "fileSize": 0, "isEmptyDir": true})");
    EXPECT_EQ(data.src.string(), "/x");
    EXPECT_EQ(data.flags, FileSrcData::EmptyFolder);
    EXPECT_EQ(data.access, 0);
    EXPECT_EQ(data.size, 0u);

    // "executable" becomes the x bit, access 1, and "modificationTime" goes into mtimeus unscaled:
    // 5 stays 5.
    data = read(R"({"srcPath": "/x", "fileSize": 7, "executable": true, "modificationTime": 5})");
    EXPECT_EQ(data.flags, FileSrcData::File);
    EXPECT_EQ(data.access, 1);
    EXPECT_EQ(data.size, 7u);
    EXPECT_EQ(data.mtimeus, 5u);

    // Without "fileSize" the other keys are not read.
    data = read(R"({"srcPath": "/x", "isEmptyDir": true, "executable": true, "modificationTime": 5})");
    EXPECT_EQ(data.flags, 0);
    EXPECT_EQ(data.access, 0);
    EXPECT_EQ(data.mtimeus, 0u);
}

TEST(FileSrcData, readsThePlainAndObjectForms)
{
    FileSrcData data = read(R"("C:\\x\\y")");
    EXPECT_EQ(data.src.string(), "C:\\x\\y") << "separators are kept as read";
    EXPECT_EQ(data.flags, 0);
    EXPECT_TRUE(data.include.empty());

    // A size without flags means a file, so flags become File rather than keeping the 9 from
    // read().
    data = read(R"({"src": "/y", "size": 5})");
    EXPECT_EQ(data.flags, FileSrcData::File);
    EXPECT_EQ(data.size, 5u);

    data = read(R"({"src": "/y", "flags": 7, "mtimeus": 3})");
    EXPECT_EQ(data.flags, 0) << "flags and mtimeus are read only with a size";
    EXPECT_EQ(data.mtimeus, 0u);
}

TEST(FileSrcData, accessIsANumberOrLetters)
{
    // Letters add up as r = 4, w = 2 and x = 1, and other characters count nothing, so "xq-Z"
    // gives 1. Numbers keep their low 32 bits: 4294967301 is 2^32 + 5 and gives 5.
    const struct {
        const char* json;
        int32_t access;
    } cases[] = {
        {R"("rwx")", 7}, {R"("r-x")", 5}, {R"("rw-")", 6}, {R"("xq-Z")", 1}, {"-1", -1},
        {"4294967301", 5}, {"null", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(read(std::string(R"({"src": "/a", "size": 1, "access": )") + c.json + "}").access, c.access);
    }
}

TEST(FileSrcData, reportsBadAccessAndAMissingSource)
{
    LogCapture log;
    EXPECT_EQ(read(R"({"src": "/a", "size": 1, "access": true})").access, 0);
    EXPECT_EQ(log.take(), std::vector<std::string>{"Expected int or string"});

    EXPECT_TRUE(read(R"({"include": ["a"]})").src.empty());
    EXPECT_EQ(log.take(), std::vector<std::string>{"Required key not found: src"});

    // In a throwing document the same kind of fault raises an exception instead of a log line. 1.5
    // also shows that a fraction does not pass as an integer.
    ParsedJson throwing(R"({"src": "/a", "size": 1, "access": 1.5})", true);
    FileSrcData data;
    EXPECT_THROW(readFileSrcData(throwing.root(), data), qv::JsonRuntimeError);
}

TEST(FileDestMapping, oneDestinationUnderTwoSpellingsIsRefusedNotWrittenTwice)
{
    auto mapping = std::make_shared<FileDestMapping>();
    EXPECT_TRUE(addFileDestMapping(*mapping, RemotePath("C:\\data\\a"), source("/src/1")));
    // Both spellings come down to the key C:/data/a. The refused call leaves the first source in
    // place, as the output below shows with /src/1.
    EXPECT_FALSE(addFileDestMapping(*mapping, RemotePath("C:/data//a"), source("/src/2")));
    EXPECT_TRUE(addFileDestMapping(*mapping, RemotePath("C:/data-b"), source("/src/3")));
    EXPECT_TRUE(addFileDestMapping(*mapping, RemotePath("C:/data/b"), source("/src/4", 0, {"*"})));

    // The order is not that of plain bytes: '-' (0x2D) is lower than '/' (0x2F), yet C:/data/b
    // comes before C:/data-b, as when paths are compared folder by folder.
    EXPECT_EQ(writtenJson([&](JsonWriter& writer) { writeFileDestMapping(writer, mapping); }),
              R"({"C:/data/a":"/src/1","C:/data/b":{"src":"/src/4","include":["*"]},"C:/data-b":"/src/3"})");
    EXPECT_EQ(writtenJson([&](JsonWriter& writer) { writeFileDestMapping(writer, nullptr); }), "{}");
}
