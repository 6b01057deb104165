/*
 * Checks the editing rules behind the mapping dialog as plain functions, without opening a window.
 * Tables of input and expected output cover the share path and the cloud provider; single calls
 * cover the proxy port and the secrets.
 */
#include "core/serverconfig/sandboxmappingeditrules.h"

#include "core/values/privatestring.h"

#include <gtest/gtest.h>

namespace {

// The path loses its machine and share parts and the rest follows the new share name:
// \\server\old\a\b becomes \\machine\share\a\b. With no rest, a backslash is still added.
TEST(SandboxMappingEditRules, SharePathFollowsTheShareName)
{
    struct Case {
        const char* shareName;
        const char* sharePath;
        const char* expected;
    };
    const Case cases[] = {
        {R"(\\srv\data)", R"(\\old\data\sub)", R"(\\srv\data\sub)"},
        {R"(\\srv\data)", "", R"(\\srv\data\)"},
        {R"(\\srv\data)", R"(\\old\data)", R"(\\srv\data\)"},
        {R"(\\machine\share)", R"(\\server\old\a\b)", R"(\\machine\share\a\b)"},
        // No backslash after the machine: the path is searched from its start.
        {R"(\\srv)", R"(\\old\data)", R"(\\srv\\old\data)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(completedSharePath(QString::fromUtf8(c.shareName), QString::fromUtf8(c.sharePath)),
                  QString::fromUtf8(c.expected))
            << c.shareName << " + " << c.sharePath;
    }
}

// Case doesn't matter, Backblaze wins when both domains occur, and the bare word "backblaze" isn't
// enough.
TEST(SandboxMappingEditRules, CloudProviderFromTheEndpoint)
{
    struct Case {
        const char* endpoint;
        SandboxMappingType expected;
    };
    const Case cases[] = {
        {"", S3BucketMappingType},
        {"s3.eu-central-1.amazonaws.com", S3BucketMappingType},
        {"s3.us-west-004.backblazeb2.com", BackblazeMappingType},
        {"S3.US-WEST-004.BackBlazeB2.COM", BackblazeMappingType},
        {"s3.eu-central-1.WASABISYS.com", WasabiMappingType},
        {"wasabisys.com.backblazeb2.com", BackblazeMappingType},
        {"backblaze.example", S3BucketMappingType},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cloudMappingType(c.endpoint), c.expected) << c.endpoint;
}

// 0 means no usable port, whether the text is empty, too large or not a number.
TEST(SandboxMappingEditRules, ProxyPortText)
{
    EXPECT_EQ(proxyPortFromText(QString()), 0);
    EXPECT_EQ(proxyPortFromText(QStringLiteral(" 8080 ")), 8080);
    EXPECT_EQ(proxyPortFromText(QStringLiteral("65535")), 65535);
    EXPECT_EQ(proxyPortFromText(QStringLiteral("65536")), 0);
    EXPECT_EQ(proxyPortFromText(QStringLiteral("80a")), 0);
}

TEST(SandboxMappingEditRules, SecretsEndAtTheirFirstNul)
{
    EXPECT_EQ(plainSecret(PrivateString::encryptString("pa ss")), "pa ss");
    // The explicit length of 5 keeps the NUL and "cd" in the string; built from the literal alone
    // it would already end at "ab".
    EXPECT_EQ(plainSecret(PrivateString::encryptString(std::string("ab\0cd", 5))), "ab");
    EXPECT_EQ(plainSecret(QByteArray()), "");
}

} // namespace
