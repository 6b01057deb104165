/*
 * Checks the JSON form of sandbox mappings in both directions, from a user's named roots down to a
 * single path, which may be a plain string, a network share or an S3 bucket. Fixtures are written,
 * parsed again and compared field by field. Malformed input is judged by the return value, by what
 * is left in the output and by the lines LogCapture collected. Passing true to ParsedJson turns a
 * reported error into an exception, which gives the second error path. The last tests follow the
 * secrets: out of the log, and out of memory once replaced.
 */
#include "apiclient/SandboxMapping.h"
#include "arch/Secret.h"

#include "api/valuetestsupport.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using zx::velmorant::readSandboxMapping;
using zx::velmorant::readSandboxMappings;
using zx::velmorant::readSandboxPath;
using zx::velmorant::SandboxMapping;
using zx::velmorant::writeSandboxMapping;
using zx::velmorant::writeSandboxPath;

namespace {

// Returns the exact text the writer produced, so comparisons also fix the order of the keys.
std::string written(const SandboxMapping::Path& path)
{
    return writtenJson([&](JsonWriter& writer) { writeSandboxPath(writer, path); });
}

// The kind is left as constructed; filling in the share fields is enough for the writer to choose
// the object form over a bare string.
SandboxMapping::Path sharePath()
{
    SandboxMapping::Path path("/exports/media");
    path.shareName = "//nas/media";
    path.userName = "svc";
    path.password = "hunter2-share";
    return path;
}

// Fields get values that differ from their defaults, so one lost on the way out or back shows up.
// That is why the two flags, which default to true, are false here, and why the port is 65535, the
// largest that fits 16 bits.
SandboxMapping::Path s3Path()
{
    SandboxMapping::Path path("folder/in/bucket");
    path.kind = SandboxMapping::S3;
    SandboxMapping::S3Settings& s3 = path.s3;
    s3.bucketName = "b";
    s3.region = "eu-1";
    s3.endpointOverride = "s3.example.test";
    s3.scheme = "https";
    s3.accessKeyId = "AKIDEXAMPLE";
    s3.secretKey = "wJalrXUtnFEMI-secret";
    s3.sessionToken = "token-secret";
    s3.proxyScheme = "http";
    s3.proxyHost = "proxy";
    s3.proxyPort = 65535;
    s3.proxyUserName = "pu";
    s3.proxyPassword = "proxy-secret";
    s3.verifySSL = false;
    s3.caPath = "/ca";
    s3.caFile = "/ca/f.pem";
    s3.useVirtualAdressing = false;
    return path;
}

// Uses EXPECT rather than ASSERT so that one run lists each field that differs. A field added to
// the path or its S3 settings must be added here as well, or the round-trip tests will pass
// without looking at it.
void expectSame(const SandboxMapping::Path& a, const SandboxMapping::Path& b)
{
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.shareName, b.shareName);
    EXPECT_EQ(a.userName, b.userName);
    EXPECT_EQ(a.password, b.password);
    EXPECT_EQ(a.s3.bucketName, b.s3.bucketName);
    EXPECT_EQ(a.s3.region, b.s3.region);
    EXPECT_EQ(a.s3.endpointOverride, b.s3.endpointOverride);
    EXPECT_EQ(a.s3.scheme, b.s3.scheme);
    EXPECT_EQ(a.s3.accessKeyId, b.s3.accessKeyId);
    EXPECT_EQ(a.s3.secretKey, b.s3.secretKey);
    EXPECT_EQ(a.s3.sessionToken, b.s3.sessionToken);
    EXPECT_EQ(a.s3.proxyScheme, b.s3.proxyScheme);
    EXPECT_EQ(a.s3.proxyHost, b.s3.proxyHost);
    EXPECT_EQ(a.s3.proxyPort, b.s3.proxyPort);
    EXPECT_EQ(a.s3.proxyUserName, b.s3.proxyUserName);
    EXPECT_EQ(a.s3.proxyPassword, b.s3.proxyPassword);
    EXPECT_EQ(a.s3.verifySSL, b.s3.verifySSL);
    EXPECT_EQ(a.s3.caPath, b.s3.caPath);
    EXPECT_EQ(a.s3.caFile, b.s3.caFile);
    EXPECT_EQ(a.s3.useVirtualAdressing, b.s3.useVirtualAdressing);
}

SandboxMapping::Path readPath(const std::string& json)
{
    ParsedJson document(json);
    // The marker value tells a test whether the reader got as far as storing a path. The result of
    // the read is dropped here, so failures have to be seen in the path or in the log.
    SandboxMapping::Path path("unchanged");
    readSandboxPath(document.root(), path);
    return path;
}

// Looks for a fragment anywhere in the collected lines, for tests where several errors are logged
// together.
bool logMentions(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

} // namespace

TEST(SandboxMapping, writesEachKindOfRoot)
{
    EXPECT_EQ(written(SandboxMapping::Path("C:/data")), R"("C:/data")");
    EXPECT_EQ(written(sharePath()),
              R"({"type":"File","shareName":"//nas/media","userName":"svc","password":"hunter2-share",)"
              R"("path":"/exports/media"})");

    // An S3 root writes its keys even when they are empty, so this text also records the defaults:
    // port 0 and both flags true.
    SandboxMapping::Path s3("");
    s3.kind = SandboxMapping::S3;
    EXPECT_EQ(written(s3),
              R"({"type":"S3","scheme":"","bucketName":"","region":"","endpointOverride":"","accessKeyId":"",)"
              R"("secretKey":"","sessionToken":"","proxyScheme":"","proxyHost":"","proxyPort":0,)"
              R"("proxyUserName":"","proxyPassword":"","verifySSL":true,"caPath":"","caFile":"","path":"",)"
              R"("useVirtualAdressing":true})");
}

TEST(SandboxMapping, everyKindOfRootReadsBack)
{
    // One path for each written form: bare string, share object, S3 object.
    for (const SandboxMapping::Path& original : {SandboxMapping::Path("/srv/data"), sharePath(), s3Path()}) {
        SCOPED_TRACE(original.path);
        expectSame(readPath(written(original)), original);
    }

    SandboxMapping::Roots roots;
    roots.emplace("media", sharePath());
    roots.emplace("archive", s3Path());
    const std::string text = writtenJson([&](JsonWriter& writer) { writeSandboxMapping(writer, roots); });
    // "archive" was added second but is written first: the output follows the names and not the
    // order of insertion.
    EXPECT_EQ(text.rfind(R"({"archive":{"type":"S3")", 0), 0u) << text;
    ParsedJson document(text);
    SandboxMapping::Roots read;
    EXPECT_TRUE(readSandboxMapping(document.root(), read));
    ASSERT_EQ(read.size(), 2u);
    expectSame(read.at("media"), roots.at("media"));
    expectSame(read.at("archive"), roots.at("archive"));
}

TEST(SandboxMapping, badRootsAreReportedAndKeepTheDefault)
{
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {"5", "Invalid path specification: path names must be strings."},
        {"null", "Invalid path specification: path names must be strings."},
        {"[]", "Invalid path specification: unknown path format."},
        {R"({"type": "Ftp", "path": "/x"})", "Invalid path specification: unknown path type."},
        {R"({"path": "/x"})", "Required key not found: type"},
        {R"({"type": "File", "shareName": "s"})", "Required key not found: path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // A new capture for each case keeps one case's message out of the next, so exactly one
        // line can be demanded.
        LogCapture log;
        ParsedJson document(std::string(R"({"r": )") + c.json + "}");
        SandboxMapping::Roots roots;
        EXPECT_FALSE(readSandboxMapping(document.root(), roots));
        EXPECT_EQ(log.take(), std::vector<std::string>{c.message});
        // The failed root still gets an entry, holding a default path. A caller therefore has to
        // check the return value; finding the name in the map proves nothing.
        ASSERT_EQ(roots.count("r"), 1u);
        EXPECT_EQ(roots.at("r").kind, SandboxMapping::FileSystem);
    }
    // The same bad value that was only logged above now throws.
    ParsedJson throwing(R"({"r": 5})", true);
    SandboxMapping::Roots roots;
    EXPECT_THROW(readSandboxMapping(throwing.root(), roots), std::runtime_error);
}

TEST(SandboxMapping, s3WithoutSecretKeyKeepsWhatCameBefore)
{
    LogCapture log;
    // The required keys are read first and the first missing one ends the read. With secretKey
    // absent, the bucket and access key are already stored, while region and path are present in
    // the text but not reached. The result is a half-filled path that must not be used as if it
    // were complete.
    const SandboxMapping::Path path =
        readPath(R"({"type": "S3", "bucketName": "b", "accessKeyId": "k", "region": "r", "path": "p"})");
    EXPECT_EQ(path.kind, SandboxMapping::S3);
    EXPECT_EQ(path.s3.bucketName, "b");
    EXPECT_EQ(path.s3.accessKeyId, "k");
    EXPECT_EQ(path.s3.region, "") << "optional keys come after the required ones";
    EXPECT_EQ(path.path, "unchanged");
    EXPECT_EQ(log.take(), std::vector<std::string>{"Required key not found: secretKey"});
}

TEST(SandboxMapping, readsAllUsersAndSaysWhetherTheListIsComplete)
{
    // The same map goes through each call below, which shows that a read replaces the users of the
    // one before.
    std::map<std::string, SandboxMapping> mappings;
    // The value false is a valid way to say that a user has no roots; the user still gets an
    // entry.
    ParsedJson good(R"({"alice": {"home": "/home/alice"}, "bob": false})");
    EXPECT_TRUE(readSandboxMappings(good.root(), mappings));
    ASSERT_EQ(mappings.size(), 2u);
    EXPECT_EQ(mappings.at("alice").userName, "alice");
    EXPECT_EQ(mappings.at("alice").roots.at("home").path, "/home/alice");
    EXPECT_TRUE(mappings.at("bob").roots.empty());

    LogCapture log;
    // Root "a" is bad, yet "b" and the user "bob" are still read; the failure shows only in the
    // return value.
    ParsedJson badRoot(R"({"alice": {"a": 5, "b": "/b"}, "bob": false})");
    EXPECT_FALSE(readSandboxMappings(badRoot.root(), mappings));
    EXPECT_EQ(mappings.size(), 2u) << "a bad root does not stop the read";

    // An empty mapping, unlike a bad root, ends the read: "u1" is kept, "u2" is not entered and
    // "u3" is not reached, which leaves one user.
    ParsedJson empty(R"({"u1": false, "u2": {}, "u3": false})");
    EXPECT_FALSE(readSandboxMappings(empty.root(), mappings));
    EXPECT_EQ(mappings.size(), 1u);
    EXPECT_EQ(mappings.count("u1"), 1u);

    // Only false is accepted in place of a mapping; true is an error and leaves no entry.
    ParsedJson notFalse(R"({"u": true})");
    EXPECT_FALSE(readSandboxMappings(notFalse.root(), mappings));
    EXPECT_TRUE(mappings.empty());

    ParsedJson notObject("[]");
    EXPECT_FALSE(readSandboxMappings(notObject.root(), mappings));

    // The capture began after the good read, so these lines come from the four failed ones
    // together.
    const auto lines = log.take();
    EXPECT_TRUE(logMentions(lines, "Sandbox mapping cannot be empty."));
    EXPECT_TRUE(logMentions(lines, "Sandbox mapping be a mapping or false."));
    EXPECT_TRUE(logMentions(lines, "Invalid sandbox mappings specification: must by a mapping."));
}

TEST(SandboxMapping, throwingAnswerKeepsTheUsersReadBeforeTheError)
{
    // "u1" is stored before "u2" throws. The exception does not undo it, so a caller that catches
    // must expect a partly filled map.
    ParsedJson answer(R"({"u1": false, "u2": {}})", true);
    std::map<std::string, SandboxMapping> mappings;
    EXPECT_THROW(readSandboxMappings(answer.root(), mappings), std::runtime_error);
    EXPECT_EQ(mappings.count("u1"), 1u);

    ParsedJson notMapping("5", true);
    // A value that is no mapping is turned down before the roots passed in are touched, so the
    // existing entry survives.
    SandboxMapping::Roots roots{{"keep", SandboxMapping::Path("/k")}};
    EXPECT_THROW(readSandboxMapping(notMapping.root(), roots), qv::JsonRuntimeError);
    EXPECT_EQ(roots.count("keep"), 1u);
}

TEST(SandboxMapping, secretsAreNeverLogged)
{
    LogCapture log;
    std::map<std::string, SandboxMapping> mappings;
    // Both roots are broken on purpose: "a" has a number as proxyPassword and neither has a path.
    // Errors are thus reported while the reader has secrets in hand.
    ParsedJson answer(R"({"u": {"a": {"type": "S3", "bucketName": "b", "accessKeyId": "AKIDLEAK",
        "secretKey": "SECRETLEAK", "proxyPassword": 5}, "b": {"type": "File", "password": "PWLEAK"}}})");
    readSandboxMappings(answer.root(), mappings);
    const auto lines = log.take();
    // Without this check the test would also pass if nothing had been logged.
    EXPECT_FALSE(lines.empty());
    for (const char* secret : {"AKIDLEAK", "SECRETLEAK", "PWLEAK"})
        EXPECT_FALSE(logMentions(lines, secret)) << secret;
}

TEST(SandboxMapping, secretsAreWipedWhenReplaced)
{
    // A short string keeps its bytes inside the object after a move; the wipe covers them too.
    std::string shortSecret = "pw";
    std::string taken = std::move(shortSecret);
    const char* buffer = shortSecret.data();
    qv::wipeSecret(shortSecret);
    // The check runs over the capacity and not the size, because old characters can remain beyond
    // the end of the string.
    EXPECT_TRUE(std::all_of(buffer, buffer + shortSecret.capacity(), [](char c) { return c == 0; }));

    SandboxMapping::Path path = s3Path();
    // Sixty-four characters are too many to be kept inside the string object, so this covers a
    // secret in allocated memory.
    path.password = std::string(64, 'p');
    const char* password = path.password.data();
    const size_t passwordCapacity = path.password.capacity();
    const char* secretKey = path.s3.secretKey.data();
    const size_t secretKeyCapacity = path.s3.secretKey.capacity();
    const SandboxMapping::Path replacement("/other");
    path = replacement; // copying an empty secret reuses the old buffers, which must be clean
    // These two must hold before the bytes are examined: had the assignment allocated new buffers,
    // the saved pointers would refer to freed memory.
    ASSERT_EQ(path.password.data(), password);
    ASSERT_EQ(path.s3.secretKey.data(), secretKey);
    EXPECT_TRUE(std::all_of(password, password + passwordCapacity, [](char c) { return c == 0; }));
    EXPECT_TRUE(std::all_of(secretKey, secretKey + secretKeyCapacity, [](char c) { return c == 0; }));
}
