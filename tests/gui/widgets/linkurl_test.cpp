#include "core/values/linkurl.h"

#include <gtest/gtest.h>

namespace {

QUrl link(const QString& path, const QString& query = {})
{
    QUrl url("velmorant://host" + path);
    if (!query.isNull())
        url.setQuery(query);
    return url;
}

TEST(LinkUrl, ActionByExactPath)
{
    EXPECT_EQ(linkAction(link("/connect")), LinkAction::Connect);
    EXPECT_EQ(linkAction(link("/download")), LinkAction::Download);
    EXPECT_EQ(linkAction(link("/open")), LinkAction::Open);
    EXPECT_EQ(linkAction(link("/Download")), LinkAction::Unknown);
    EXPECT_EQ(linkAction(link("/download/")), LinkAction::Unknown);
    EXPECT_EQ(linkAction(link("")), LinkAction::Unknown);
    EXPECT_EQ(linkAction(QUrl("velmorant://host/%64ownload")), LinkAction::Download);
}

TEST(LinkUrl, TokenTable)
{
    const struct {
        const char* query;
        bool valid;
    } cases[] = {
        {"token=abcdef.ghij.klmnopq", true},
        {"token=ABCDEFGHI-GHIJKL-ABCDEFGHI", true},
        {"token=abcdef.ghij-klmnop", true},
        {"token=abcdef.ghij.klmnop&x=1", false},
        {"Token=abcdef.ghij.klmnop", false},
        {"token=abcde.ghij.klmnop", false},
        {"token=abcdef.ghi.klmnop", false},
        {"token=abcdefghij.ghij.klmnop", false},
        {"token=abcdef.ghij.klmnopqrst", false},
        {"token=abcdef..klmnop", false},
        {"token=abcd3f.ghij.klmnop", false},
        {"token=abcdef_ghij.klmnop", false},
        {"token= abcdef.ghij.klmnop", false},
        {"token=abcdef.ghij.klmnop&token=abcdef.ghij.klmnop", false},
        {"token", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasValidLinkToken(link("/download", c.query)), c.valid) << c.query;
    EXPECT_FALSE(hasValidLinkToken(link("/download")));
}

TEST(LinkUrl, IsLinkUrlChecks)
{
    const QString token = "token=abcdef.ghij.klmnop";
    EXPECT_TRUE(isLinkUrl(link("/download", token), LinkAction::Download, 0));
    EXPECT_FALSE(isLinkUrl(link("/download", token), LinkAction::Open, 0));
    EXPECT_FALSE(isLinkUrl(link("/download", "token=bad"), LinkAction::Download, 0));
    EXPECT_TRUE(isLinkUrl(link("/download", "token=bad"), LinkAction::Download, 2));
    EXPECT_FALSE(isLinkUrl(QUrl("https://host/download?" + token), LinkAction::Download, 0));
    EXPECT_FALSE(isLinkUrl(QUrl("velmorantx://host/download?" + token), LinkAction::Download, 0));

    EXPECT_TRUE(isLinkUrl(link("/connect"), LinkAction::Connect, 1));
    EXPECT_FALSE(isLinkUrl(link("/connect", "a=1"), LinkAction::Connect, 1));
    EXPECT_FALSE(isLinkUrl(link("/connect", ""), LinkAction::Connect, 1)); // an empty query is a query
    EXPECT_TRUE(isLinkUrl(link("/connect", "a=1"), LinkAction::Connect, 2));
    EXPECT_TRUE(isLinkUrl(link("/connect", "a=1"), LinkAction::Connect, 7));
    EXPECT_FALSE(isLinkUrl(QUrl(), LinkAction::Unknown, 2));
    EXPECT_FALSE(isLinkUrl(QUrl("velmorant://ho st/connect", QUrl::StrictMode), LinkAction::Connect, 2));
}

} // namespace
