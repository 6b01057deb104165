#include "arch/CrashLogRecords.h"
#include "arch/Redaction.h"

#include <gtest/gtest.h>

TEST(Redaction, SecretsInArgumentsAndUrls)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"velmorant://h/download?token=ABCDEF-GHIJ-KLMNOPQ", "velmorant://h/download?token=***"},
        {"velmorant://h/open?a=1&token=ABC&b=2#frag", "velmorant://h/open?a=1&token=***&b=2#frag"},
        {"https://user:hunter2@host:8886/path", "https://user:***@host:8886/path"},
        {"https://user@host/path?x=@", "https://user@host/path?x=@"},
        {"--password=hunter2", "--password=***"},
        {"--password=a&b=c", "--password=***"},
        {"--api-KEY=k", "--api-KEY=***"},
        {"-secret=s", "-secret=***"},
        {"--pass=p", "--pass=***"},
        {"--port=8886", "--port=8886"},
        {"--passive=1", "--passive=1"},
        {"plain text with key words", "plain text with key words"},
        {"token=x;passwd=y", "token=***;passwd=***"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redactSecrets(c.text), c.expected) << c.text;
}

TEST(Redaction, RecordedCommandLineHidesSecrets)
{
    const char* argv[] = {"velmorant", "velmorant://h/download?token=ABCDEF-GHIJ-KLMNOPQ",
                          "--password=hunter2", "--api-token", "s3cr3t", "--port", "8886", "a b"};
    crashLog_recordCommandLine(8, argv);
    EXPECT_EQ(crashLog_commandLine(), "velmorant velmorant://h/download?token=*** --password=*** --api-token *** "
                                      "--port 8886 \"a b\" ");
}
