// Senders on a receiver's data port that have logged in and then ask it to keep too much: endless
// file lists, huge ids and userData, files longer than announced, names that are not UTF-8.
#include "fstestsupport.h"
#include "hostilepeer.h"
#include "hostilesender.h"

#include "support/waitfor.h"

#include "apiclient/ServerInfo.h"
#include "arch/JsonReader.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace fs_test;
using test_support::plainUser;

namespace {

constexpr uint64_t kListOnly = 0x20000006;
// The cast comes before the shift because shifting a 32-bit int by 62 is undefined.
constexpr uint64_t kUpload = uint64_t(1) << 62;
constexpr uint32_t kWrite = 0x2;
// The tests set this where one file is meant to fail and the rest must still go through to "done".
constexpr uint32_t kSkipErrors = 0x10;

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool wellFormedUtf8(const std::string& text)
{
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // comparisons below.
    const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = at(i);
        // The lead byte fixes the length of the sequence. Zero marks bytes that cannot start one:
        // the continuation bytes 0x80 to 0xBF, 0xC0 and 0xC1, which could only begin overlong
        // forms, and everything above 0xF4.
        size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                   : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // Only the second byte has limits that depend on the lead. After 0xE0 or 0xF0 a lower
        // value would be overlong, after 0xED a higher one would be a surrogate, and after 0xF4 it
        // would pass U+10FFFF. So ED A0 80, which would be U+D800, fails because 0xA0 exceeds
        // 0x9F.
        const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        if (length > 1 && (at(i + 1) < low || at(i + 1) > high))
            return false;
        for (size_t k = 2; k < length; ++k) {
            if (at(i + k) < 0x80 || at(i + k) > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

// Returns the empty string for malformed base64, which the caller cannot tell from empty input.
std::string base64Decoded(const std::string& text)
{
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    bytes.resize(length > 0 ? static_cast<size_t>(length) : 0);
    // EVP_DecodeBlock counts padding as zero bytes, so one byte is dropped for each trailing '='.
    // "QQ==" decodes to three bytes and ends up as one.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && !bytes.empty(); --i)
        bytes.pop_back();
    return bytes;
}

// A receiver serving data/ with an inbox, its owner logged in, and an upload link to the inbox.
class HostileReceiver : public ::testing::Test {
protected:
    // Each test calls this first, with the server arguments it needs. The inbox must exist before
    // the link to it is made, and the owner must be logged in to create that link. A failed ASSERT
    // here leaves only start(), and the test itself runs on.
    void start(std::vector<std::string> arguments = {})
    {
        mTree.folder("data/inbox");
        test_support::StandInOptions options;
        options.extraArguments = std::move(arguments);
        mServer = startServing(mTree.path("data"), options);
        mOwner = logIn(*mServer, plainUser());
        const std::string path = "/data/inbox";
        const uint64_t permissions = kListOnly | kUpload;
        APIResponse r;
        ASSERT_TRUE(mOwner->createAPIToken(&path, nullptr, nullptr, nullptr, &permissions, &r)) << r.message;
        mToken = std::string(r.returnValue.child("token").asString());
        ASSERT_TRUE(mOwner->getServerInfo(&r)) << r.message;
        zx::velmorant::ServerInfo info;
        zx::velmorant::readServerInfo(r.returnValue, info);
        mPort = static_cast<uint16_t>(info.receiverPort);
    }

    // Identifies the sender by the link's token alone, without a user name. Flags keep their
    // default, so a test that needs some sets them afterwards.
    HostileSender::Login linkLogin(const std::string& transferId) const
    {
        HostileSender::Login login;
        login.token = mToken;
        login.transferId = transferId;
        login.destinationPath = "/";
        return login;
    }

    // Logs in by name and password, and therefore names the inbox by its full path where
    // linkLogin() gives "/".
    HostileSender::Login ownerLogin(const std::string& transferId, uint32_t flags) const
    {
        HostileSender::Login login;
        login.userName = plainUser().name;
        login.password = plainUser().password;
        login.transferId = transferId;
        login.destinationPath = "/data/inbox";
        login.flags = flags;
        return login;
    }

    // The owner's "recv.getTransfersAsync" answer as it came over the wire.
    std::string incomingText()
    {
        // Each call opens and logs in a connection of its own, since mOwner offers parsed answers
        // and the tests want the raw text.
        HostilePeer peer(*mServer);
        EXPECT_TRUE(peer.logIn(plainUser().name, plainUser().password));
        return exchangeTwoSteps(peer, "{\"request\":\"recv.getTransfersAsync\",\"parameters\":{\"getTransferInfo\":true}}");
    }

    // SIZE_MAX stands for an answer that could not be read. It fails the "equals" and "at most"
    // checks of the tests, whereas zero would pass for an empty list.
    size_t incomingCount()
    {
        JsonReader reader;
        if (!reader.parse(incomingText()))
            return SIZE_MAX;
        const qv::JsonNode* transfers = reader.root()->childByKey("return");
        transfers = transfers ? transfers->childByKey("transfers") : nullptr;
        return transfers ? transfers->size() : SIZE_MAX;
    }

    // Declared before the server so that it is destroyed after it: members go in reverse order,
    // and the served folder outlives the process using it.
    TempTree mTree;
    std::unique_ptr<test_support::StandInServer> mServer;
    SharedApi mOwner;
    std::string mToken;
    uint16_t mPort = 0;
};

TEST_F(HostileReceiver, AnUploadLinksEndlessFileListKeepsABoundedRecord)
{
    start();
    constexpr size_t kFiles = 20000;
    HostileSender sender;
    HostileSender::Login login = linkLogin("T-endless");
    // Lets the transfer carry on past the one path that is refused.
    login.flags = kSkipErrors;
    ASSERT_EQ(sender.logIn(mServer->address(), mPort, login).type, "welcome");
    std::vector<std::string> paths;
    for (size_t i = 0; i < kFiles; ++i)
        paths.push_back("/" + std::string(3000, 'p') + "/" + std::to_string(i));
    // One path longer than a system path may be: refused, and kept among the failures.
    paths[5] = "/" + std::string(5000, 'l');
    ASSERT_TRUE(sender.sendEmptyFiles(paths));
    ASSERT_EQ(sender.finish().type, "done");
    ASSERT_EQ(sender.failures().size(), 1u);
    EXPECT_EQ(sender.failures()[0].at, 5u);
    EXPECT_NE(sender.failures()[0].error.find("longer than"), std::string::npos) << sender.failures()[0].error;

    // 60 MB of paths arrived; the record keeps the count and the most recent few.
    const std::string text = incomingText();
    RecordProperty("answerBytes", std::to_string(text.size()));
    // A tighter bound than the entry count below: at some 3,000 bytes a path, 1 MiB has room for
    // fewer than 350 paths in full.
    EXPECT_LT(text.size(), 1u << 20);
    JsonReader reader;
    ASSERT_TRUE(reader.parse(text));
    const qv::JsonNode& transfers = reader.root()->child("return").child("transfers");
    ASSERT_EQ(transfers.size(), 1u);
    const qv::JsonNode& info = transfers.childAt(0).child("info");
    const qv::JsonNode& indexes = info.child("fileOverallIndexes");
    EXPECT_EQ(transfers.childAt(0).child("status").asString(), "complete");
    // Must stop the test when the list is empty, because size() - 1 below would wrap around.
    ASSERT_GT(indexes.size(), 0u);
    EXPECT_LE(indexes.size(), 1000u);
    EXPECT_EQ(info.child("filePaths").size(), indexes.size());
    // The newest file, index 19999, has to be last, which shows that the older entries are the
    // ones dropped.
    EXPECT_EQ(indexes.childAt(indexes.size() - 1).asUInt64(), kFiles - 1);
    // The failure comes first, in the order of arrival, with its error.
    EXPECT_EQ(indexes.childAt(0).asUInt64(), 5u);
    // fileErrors runs parallel to fileOverallIndexes, so entry 0 belongs to the refused file 5 and
    // entry 1 to a file that arrived.
    EXPECT_NE(info.child("fileErrors").childAt(0).asUInt64(), 0u);
    EXPECT_EQ(info.child("fileErrors").childAt(1).asUInt64(), 0u);
}

TEST_F(HostileReceiver, LoginsMayNotAskForHugeRecords)
{
    start();
    struct Case {
        const char* what;
        std::string transferId;
        std::map<std::string, std::string> userData;
    };
    // Each case breaks one limit and is otherwise an ordinary link login, so a refusal can be put
    // down to that one field. The userData note is 614,400 bytes long.
    const std::vector<Case> cases = {
        {"a long id", std::string(2048, 'i'), {}},
        {"an id with a line break", "T-\nline", {}},
        {"huge userData", "T-user-data", {{"note", std::string(600 << 10, 'u')}}},
        {"userData of many members", "T-members", [] {
             std::map<std::string, std::string> many;
             for (int i = 0; i < 100; ++i)
                 many["k" + std::to_string(i)] = "v";
             return many;
         }()},
        {"userData that is no UTF-8", "T-bytes", {{"name", "\xFF\xFE"}}},
    };
    for (const Case& c : cases) {
        HostileSender sender;
        HostileSender::Login login = linkLogin(c.transferId);
        login.userData = c.userData;
        EXPECT_EQ(sender.logIn(mServer->address(), mPort, login).type, "refused") << c.what;
    }
    // A refused login must leave no record behind, not even an ended one.
    EXPECT_EQ(incomingCount(), 0u);

    // Short logins one after another: the link keeps only its newest few ended records.
    for (int i = 0; i < 40; ++i) {
        HostileSender sender;
        HostileSender::Login login = linkLogin("T-short-" + std::to_string(i));
        login.userData["name"] = std::string(1000, 'n');
        ASSERT_EQ(sender.logIn(mServer->address(), mPort, login).type, "welcome") << i;
        ASSERT_EQ(sender.finish().type, "done") << i;
    }
    // The last one may wait for the server's next round to make room.
    size_t kept = 0;
    // The count is stored from inside the condition, so the last value polled is there for the
    // message and the checks after it. Of 40 ended transfers at most 16 may remain.
    EXPECT_TRUE(waitFor([&] { return (kept = incomingCount()) <= 16; }, 5000)) << kept;
    RecordProperty("keptRecords", std::to_string(kept));
    // Zero would mean that the link's records are thrown away altogether instead of being limited.
    EXPECT_GT(kept, 0u);
}

TEST_F(HostileReceiver, EndedRecordsGoAfterAWhile)
{
    // Shortens the time ended records are kept, so that the test can watch them go.
    start({"--test-ended-incoming-seconds", "2"});
    for (int i = 0; i < 3; ++i) {
        HostileSender sender;
        ASSERT_EQ(sender.logIn(mServer->address(), mPort, linkLogin("T-ended-" + std::to_string(i))).type, "welcome");
        ASSERT_EQ(sender.finish().type, "done") << i;
    }
    // A running one stays however long it runs.
    HostileSender running;
    ASSERT_EQ(running.logIn(mServer->address(), mPort, linkLogin("T-running")).type, "welcome");
    // Waits for one record, not none: the three ended transfers disappear while the running one is
    // still listed.
    EXPECT_TRUE(waitFor([&] { return incomingCount() == 1; }, 60000));
    // Longer than the two seconds given to start(), so a running record that was aged like an
    // ended one would be gone by the next check.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(incomingCount(), 1u);
    ASSERT_EQ(running.finish().type, "done");
    // Once it has finished, the same record is subject to the time limit as well.
    EXPECT_TRUE(waitFor([&] { return incomingCount() == 0; }, 60000));
}

TEST_F(HostileReceiver, AFileLongerThanItsAnnouncedSizeFails)
{
    start();
    HostileSender sender;
    // Skipping errors lets exact.bin arrive although the two files before it fail.
    ASSERT_EQ(sender.logIn(mServer->address(), mPort, ownerLogin("T-sizes", kWrite | kSkipErrors)).type, "welcome");
    struct Case {
        const char* name;
        uint64_t announced;
        size_t sent;
    };
    // Small files are written as they arrive, large ones by a writer thread.
    const std::vector<Case> cases = {{"small.bin", 10, 64u << 10}, {"large.bin", 2u << 20, 3u << 20},
                                     {"exact.bin", 5, 5}};
    // small.bin announces 10 bytes and sends 65,536, large.bin announces 2 MiB and sends 3 MiB,
    // and exact.bin keeps its word as the control.
    for (const Case& c : cases)
        ASSERT_TRUE(sender.sendFile(c.name, c.announced, std::string(c.sent, 'x'))) << c.name;
    ASSERT_EQ(sender.finish().type, "done");

    ASSERT_EQ(sender.failures().size(), 2u);
    for (const HostileSender::Outcome& failure : sender.failures())
        EXPECT_NE(failure.error.find("announced"), std::string::npos) << failure.error;
    EXPECT_FALSE(boost::filesystem::exists(mTree.path("data/inbox/small.bin")));
    EXPECT_FALSE(boost::filesystem::exists(mTree.path("data/inbox/large.bin")));
    EXPECT_EQ(boost::filesystem::file_size(mTree.path("data/inbox/exact.bin")), 5u);
    // No temporary is left behind either.
    size_t entries = 0;
    // Counts whatever is in the folder, so a leftover temporary is noticed without the test
    // knowing its name. Only exact.bin may remain.
    for (boost::filesystem::directory_iterator it(mTree.path("data/inbox")), end; it != end; ++it)
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(HostileReceiver, NamesThatAreNotUtf8AreRefusedAndListedAsUtf8)
{
    start();
    HostileSender sender;
    ASSERT_EQ(sender.logIn(mServer->address(), mPort, ownerLogin("T-names", kWrite | kSkipErrors)).type, "welcome");
    // The bytes 0xFF and 0xFE occur nowhere in UTF-8. The dot after them also ends the hex escape,
    // which would otherwise swallow any hex digit that followed.
    ASSERT_TRUE(sender.sendFile("bad\xFF\xFE.txt", 1, "x"));
    ASSERT_TRUE(sender.sendFile("good.txt", 1, "x"));
    ASSERT_EQ(sender.finish().type, "done");
    ASSERT_EQ(sender.failures().size(), 1u);
    // Index 0 is the first file sent, the one with the bad name.
    EXPECT_EQ(sender.failures()[0].at, 0u);
    EXPECT_NE(sender.failures()[0].error.find("UTF-8"), std::string::npos) << sender.failures()[0].error;
    EXPECT_FALSE(boost::filesystem::exists(mTree.path("data/inbox/bad\xFF\xFE.txt")));
    EXPECT_TRUE(boost::filesystem::exists(mTree.path("data/inbox/good.txt")));
    // The record of the transfer reads as UTF-8 too.
    EXPECT_TRUE(wellFormedUtf8(incomingText()));

    // A name planted on the disk by other means lists as UTF-8 in either form of a listing.
    mTree.file("data/inbox/planted\xFE\xFF.txt", "p");
    HostilePeer peer(*mServer);
    ASSERT_TRUE(peer.logIn(plainUser().name, plainUser().password));
    const std::string objects =
        exchangeTwoSteps(peer, "{\"request\":\"lsAsync\",\"parameters\":{\"path\":\"/data/inbox/\",\"directory\":false}}");
    // Checked first because an error reply or an empty listing would also be well-formed UTF-8 and
    // pass the next check without proving anything.
    EXPECT_NE(objects.find("planted"), std::string::npos) << objects;
    EXPECT_TRUE(wellFormedUtf8(objects));
    const std::string binary = exchangeTwoSteps(
        peer, "{\"request\":\"lsAsync\",\"parameters\":{\"path\":\"/data/inbox/\",\"directory\":false,\"resultAs\":\"binary\"}}");
    JsonReader reader;
    ASSERT_TRUE(reader.parse(binary)) << binary;
    std::string rows;
    reader.root()->child("return").child("ls").get("filelist", rows);
    // The rows have to be decoded before the check: base64 text is plain ASCII and would pass
    // whatever bytes it carried. If "filelist" is missing, rows stays empty and the search for the
    // name fails.
    const std::string decoded = base64Decoded(rows);
    EXPECT_NE(decoded.find("planted"), std::string::npos) << decoded;
    EXPECT_TRUE(wellFormedUtf8(decoded));
}

} // namespace
