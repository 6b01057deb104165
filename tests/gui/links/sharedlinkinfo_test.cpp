/*
 * Checks how a link record is read from a server's JSON and when it counts as usable. The parsing
 * cases send text through parsed(), while the validity cases fill the fields by hand and pass in
 * the current time. The units differ: the clock value is in milliseconds and expiryTime in
 * microseconds.
 */
#include "core/links/sharedlinkinfo.h"

#include "arch/JsonReader.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

SharedLinkInfo parsed(const std::string& json, LinkType type = LinkType::DownloadLink)
{
    JsonReader reader;
    EXPECT_TRUE(reader.parse(json)) << json;
    return SharedLinkInfo::fromJson(*reader.root(), type);
}

TEST(SharedLinkInfo, AbsentAndNullValuesReadAsZeroOrEmpty)
{
    const SharedLinkInfo link = parsed(R"({"token": "ABCDEFGHI-JKLMNO-PQRSTUVWX", "expiryTime": null,
        "downloadCount": 2, "permissions": 4611686035475136511, "passwordRequired": true,
        "userData": {"linkAddress": "files.example.test"}})",
                                       LinkType::SharedFolder);
    EXPECT_EQ(link.type, LinkType::SharedFolder);
    EXPECT_EQ(link.token, "ABCDEFGHI-JKLMNO-PQRSTUVWX");
    EXPECT_EQ(link.expiryTime, 0u);
    EXPECT_EQ(link.downloadLimit, 0u);
    EXPECT_EQ(link.downloadCount, 2u);
    // The value needs 63 bits, more than the 53 a double holds exactly, so reading it through a
    // double would lose the low bits.
    EXPECT_EQ(link.permissions, 0x40000003F81FFFFFull);
    EXPECT_TRUE(link.passwordRequired);
    EXPECT_TRUE(link.description.empty());
    EXPECT_EQ(link.userData.at("linkAddress"), "files.example.test");

    EXPECT_EQ(parsed(R"({"downloadLimit": null, "expiryTime": 5})").downloadLimit, 0u);
    EXPECT_EQ(parsed(R"({"downloadLimit": 7, "expiryTime": 5})").expiryTime, 5u);
}

TEST(SharedLinkInfo, ValidityAtItsBoundaries)
{
    const uint64_t now = 1700000000123;
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t limit;
        uint64_t expiry;
        bool valid;
    };
    // A limit or expiry of 0 means unbounded. An expiry of now * 1000 + 999 still falls in the
    // current millisecond and is already invalid, while (now + 1) * 1000 is valid.
    const Case cases[] = {
        {"fresh", 0, 0, 0, true},
        {"count equals limit", 3, 3, 0, false},
        {"count above limit", 4, 3, 0, false},
        {"one download left", 2, 3, 0, true},
        {"no limit ignores the count", 4000000000u, 0, 0, true},
        {"expiry exactly now", 0, 0, now * 1000, false},
        {"expiry within the current millisecond", 0, 0, now * 1000 + 999, false},
        {"expiry one millisecond ahead", 0, 0, (now + 1) * 1000, true},
        {"expired", 0, 0, (now - 1) * 1000, false},
        {"used up before expiry", 1, 1, (now + 60000) * 1000, false},
    };
    for (const Case& c : cases) {
        SharedLinkInfo link;
        link.downloadCount = c.count;
        link.downloadLimit = c.limit;
        link.expiryTime = c.expiry;
        EXPECT_EQ(link.isValidAt(now), c.valid) << c.name;
    }

    SharedLinkInfo nowLink;
    // isValid() reads the clock after this line, so an expiry equal to the present has been
    // reached by then.
    nowLink.expiryTime = uint64_t(QDateTime::currentMSecsSinceEpoch()) * 1000;
    EXPECT_FALSE(nowLink.isValid());
}

} // namespace
