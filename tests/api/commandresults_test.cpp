// What the commands hand back: canned answers of a loopback peer read through the response,
// the request-id cycle of asynchronous commands, refusals, and destinations that the server
// would take for one.
#include "commandpeer.h"

#include "apiclient/API.h"
#include "apiclient/FileListing.h"
#include "apiclient/FileSrcData.h"

#include <gtest/gtest.h>

#include <map>

using namespace zx::velmorant;

namespace {

// Canned acceptance of an asynchronous command. Tests that use it expect the caller's request id
// to become 41, and the listing test also looks for that number in the follow-up getRequestResult
// request.
const char kAccepted41[] = "{\"success\": true, \"message\": \"\", \"return\": {\"requestId\": 41}}";

// Answers by command name; anything not listed is refused.
CommandPeer::Answer answers(std::map<std::string, std::string> byCommand)
{
    // The map is captured by value because the handler outlives this call: the peer runs it later,
    // once for a request, when the parameter is long gone.
    return [byCommand](const std::string& request) {
        const auto found = byCommand.find(commandOf(request));
        // An unplanned command gets a well-formed refusal, so the client call returns false
        // instead of waiting for an answer. Some tests rely on this to provoke a refusal without
        // listing one.
        if (found == byCommand.end())
            return std::string("{\"success\": false, \"message\": \"unexpected command\"}");
        return found->second;
    };
}

TEST(CommandResults, ListingsOfSeveralPaths)
{
    // The canned listing mixes extremes and gaps: a size of 2^64-1, a negative mtime, a second
    // file without a hash, and a second path that has an error and no files member.
    CommandPeer peer(answers({{"lsListAsync", kAccepted41},
                              {"getRequestResult", R"({"success": true, "message": "", "return": {"lsList": [
        {"path": "/data", "error": "", "supportedHashType": ["s3", "sha1"], "files": [
            {"name": "a.bin", "type": 4, "size": 18446744073709551615, "mtime": -5, "mtimeus": 1700000000123456,
             "access": 6, "hash": "9e107d9d372bb6826bd81d3542a419d6"},
            {"name": "sub", "type": 2, "size": 0, "mtime": 1700000000, "mtimeus": 1700000000000000, "access": 7}]},
        {"path": "/missing", "error": "No such file or directory"}]}})"}}));
    uint64_t requestId = 0;
    APIResponse response;
    // The optional arguments are passed by address, with null meaning not given, so they need
    // named variables that live through the call.
    const bool statOnly = true;
    const std::string hashType = "s3";
    ASSERT_TRUE(peer.api().lsListAsync({"/data", "/missing"}, requestId, &statOnly, &hashType, &response));
    EXPECT_EQ(requestId, 41u);
    ASSERT_TRUE(peer.api().getRequestResult(requestId, &response));
    // The peer has recorded two requests by now, and the last is getRequestResult. Finding 41
    // there shows that the id from the acceptance was sent back, not just stored.
    EXPECT_NE(peer.takeRequests().back().find("\"requestId\": 41"), std::string::npos);

    const qv::JsonNode& list = response.returnValue.child("lsList");
    ASSERT_EQ(list.kind(), qv::JsonNode::Sequence);
    // ASSERT rather than EXPECT, because the elements are indexed below and a shorter list would
    // be read out of range.
    ASSERT_EQ(list.sequence().size(), 2u);
    FileListing data;
    readFileListing(*list.sequence()[0], data);
    EXPECT_EQ(data.path, "/data");
    EXPECT_TRUE(data.error.empty());
    EXPECT_EQ(data.supportedHashType, (std::vector<std::string>{"s3", "sha1"}));
    ASSERT_EQ(data.files.size(), 2u);
    EXPECT_EQ(data.files[0].name, "a.bin");
    EXPECT_EQ(data.files[0].type, 4);
    // This is the largest value of a uint64_t, so the check fails if the size passes through a
    // signed or narrower type on its way from the JSON text.
    EXPECT_EQ(data.files[0].size, 18446744073709551615ull);
    EXPECT_EQ(data.files[0].mtime, -5);
    EXPECT_EQ(data.files[0].mtimeus, 1700000000123456u);
    EXPECT_EQ(data.files[0].access, 6);
    EXPECT_EQ(data.files[0].hash, "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(data.files[1].type, 2);
    // The JSON of "sub" has no hash member; a missing member must read as an empty string and not
    // pick up the hash of the entry before it.
    EXPECT_TRUE(data.files[1].hash.empty());

    FileListing missing;
    readFileListing(*list.sequence()[1], missing);
    EXPECT_EQ(missing.error, "No such file or directory");
    EXPECT_TRUE(missing.files.empty());
}

TEST(CommandResults, BlockingWrappersStopAtTheFirstFailure)
{
    {
        // Refused at once: no result is asked for, and the refusal is what the caller reads.
        CommandPeer peer(answers({{"lsAsync", R"({"success": false, "message": "Access denied.",
                                                  "errorType": "InsufficientPermissions"})"}}));
        APIResponse response;
        EXPECT_FALSE(peer.api().ls("/secret", false, &response));
        EXPECT_EQ(response.message, "Access denied.");
        EXPECT_EQ(response.errorType, "InsufficientPermissions");
        // One request means ls gave up after lsAsync. Had it gone on to ask for a result, the
        // handler would have refused that too, and the count would be 2.
        EXPECT_EQ(peer.takeRequests().size(), 1u);
    }
    {
        // Accepted, then failed on the server: the response holds the final answer.
        CommandPeer peer(answers({{"mkdirAsync", kAccepted41},
                                  {"getRequestResult", R"({"success": false, "message": "Path exists.",
                                                           "errorType": "OperationFailed"})"}}));
        APIResponse response;
        EXPECT_FALSE(peer.api().mkdir("/data/new", &response));
        EXPECT_EQ(response.message, "Path exists.");
        // Two requests are mkdirAsync and getRequestResult. The acceptance said success, yet mkdir
        // returns false, so the wrapper's result comes from the second answer.
        EXPECT_EQ(peer.takeRequests().size(), 2u);
    }
    {
        CommandPeer peer(answers({{"rmAsync", kAccepted41},
                                  {"getRequestResult", R"({"success": true, "message": "", "return": {}})"}}));
        // No response record is passed here, so the return value alone has to carry the outcome of
        // both steps.
        EXPECT_TRUE(peer.api().rm("/data/old"));
    }
}

TEST(CommandResults, TransferRecordAndRefusals)
{
    CommandPeer peer(answers({
        {"send.createTransfer", R"({"success": true, "message": "", "return": {"transferId": "T-9"}})"},
        {"send.getTransfer", R"({"success": true, "message": "", "return": {
            "transferId": "T-9", "status": "complete", "transferFileFlags": [0, 16, 128]}})"},
        {"send.getTransfers", R"({"success": false, "message": "Not allowed.", "errorType": "InsufficientPermissions"})"},
        {"send.deleteTransfer", R"({"success": false, "message": "No such transfer."})"},
    }));
    APIResponse response;
    ASSERT_TRUE(peer.api().sendCreateTransfer("D1", "M1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, &response));
    std::string transferId;
    EXPECT_TRUE(response.returnValue.get("transferId", transferId));
    EXPECT_EQ(transferId, "T-9");

    const bool completeFlags = true;
    // The id read from the creation answer is used for the later calls, which is why the same
    // response record can be refilled here.
    ASSERT_TRUE(peer.api().sendGetTransfer(transferId, &completeFlags, &response));
    std::string status;
    std::vector<uint32_t> fileFlags;
    EXPECT_TRUE(response.returnValue.get("status", status));
    EXPECT_TRUE(response.returnValue.get("transferFileFlags", fileFlags));
    EXPECT_EQ(status, "complete");
    EXPECT_EQ(fileFlags, (std::vector<uint32_t>{0, 16, 128}));

    EXPECT_FALSE(peer.api().sendGetTransfers(&response));
    EXPECT_EQ(response.errorType, "InsufficientPermissions");
    // The same record held the transfer's data a moment ago. The refusal has no return member, so
    // Undefined shows that the old value was dropped and cannot be taken for part of this answer.
    EXPECT_EQ(response.returnValue.kind(), qv::JsonNode::Undefined);
    EXPECT_FALSE(peer.api().sendDeleteTransfer(transferId));
}

TEST(CommandResults, SharedTokenList)
{
    CommandPeer peer(answers({{"send.getSharedTokens", R"({"success": true, "message": "", "return": [
        {"token": "ABCDEFG-HIJK-LMNOPQR", "description": "Q3", "owner": "ann", "creationTime": 1700000000000000,
         "permissions": 4611686018427387904, "downloadCount": 2, "downloadLimit": 5,
         "expiryTime": 1700086400000000, "passwordRequired": true, "webLinkId": "W1", "manifestId": "M1",
         "path": "", "userData": {"linkAddress": "files.example.test:8886"}}]})"}}));
    APIResponse response;
    ASSERT_TRUE(peer.api().sendGetSharedTokens(&response));
    // Here the return member is itself the list, not an object that holds one under a key.
    ASSERT_EQ(response.returnValue.kind(), qv::JsonNode::Sequence);
    ASSERT_EQ(response.returnValue.sequence().size(), 1u);
    // The record is a reference into the tree held by response, so response must not be reused for
    // another call until the reads below are done.
    const qv::JsonNode& record = *response.returnValue.sequence()[0];

    std::string token;
    std::string manifestId;
    uint64_t creationTime = 0;
    uint64_t permissions = 0;
    uint32_t downloadCount = 0;
    uint32_t downloadLimit = 0;
    bool passwordRequired = false;
    std::map<std::string, std::string> userData;
    EXPECT_TRUE(record.get("token", token));
    EXPECT_TRUE(record.get("manifestId", manifestId));
    EXPECT_TRUE(record.get("creationTime", creationTime));
    EXPECT_TRUE(record.get("permissions", permissions));
    EXPECT_TRUE(record.get("downloadCount", downloadCount));
    EXPECT_TRUE(record.get("downloadLimit", downloadLimit));
    EXPECT_TRUE(record.get("passwordRequired", passwordRequired));
    // A nested JSON object is read into a string map in one call, so its members need no reads of
    // their own.
    EXPECT_TRUE(record.get("userData", userData));
    EXPECT_EQ(token, "ABCDEFG-HIJK-LMNOPQR");
    EXPECT_EQ(manifestId, "M1");
    EXPECT_EQ(creationTime, 1700000000000000u);
    // 4611686018427387904 in the answer is 2^62, a single high bit that a 32-bit read would lose.
    EXPECT_EQ(permissions, uint64_t(1) << 62);
    EXPECT_EQ(downloadCount, 2u);
    EXPECT_EQ(downloadLimit, 5u);
    EXPECT_TRUE(passwordRequired);
    EXPECT_EQ(userData.at("linkAddress"), "files.example.test:8886");
}

TEST(CommandResults, AsynchronousCommandsWithoutResponseRecordStillGiveTheirId)
{
    CommandPeer peer(answers({{"send.suspendTransferAsync", kAccepted41},
                              {"getIdleReceiverPortAsync", kAccepted41},
                              {"getRequestResult", R"({"success": true, "message": "",
                                                       "return": {"idle_recv_port": 9001}})"}}));
    uint64_t requestId = 0;
    EXPECT_TRUE(peer.api().sendSuspendTransferAsync("T1", requestId));
    EXPECT_EQ(requestId, 41u);
    // Both acceptances carry 41, so without this reset the second call could leave the id
    // untouched and the result would still look right.
    requestId = 0;
    ASSERT_TRUE(peer.api().getIdleReceiverPortAsync(requestId));
    APIResponse response;
    ASSERT_TRUE(peer.api().getRequestResult(requestId, &response));
    uint16_t port = 0;
    EXPECT_TRUE(response.returnValue.get("idle_recv_port", port));
    EXPECT_EQ(port, 9001);

    // A refused asynchronous command leaves the id alone.
    requestId = 5;
    // This command is not in the peer's list, so the default refusal answers it. The id was set to
    // 5, which differs from both 0 and 41, so either a reset or a stale acceptance would show.
    EXPECT_FALSE(peer.api().recvResumeTransferAsync("T1", requestId));
    EXPECT_EQ(requestId, 5u);
}

TEST(CommandResults, DestinationsTheServerWouldTakeForOneAreRefused)
{
    CommandPeer peer(answers({{"send.createManifest", R"({"success": true, "message": "",
                                                         "return": {"manifestId": "M1"}})"}}));
    APIResponse response;
    response.returnValue = qv::JsonNode();
    // "C:\out\a.txt" and "C:/out//a.txt" are one file on the server; sending both would lose one.
    EXPECT_FALSE(peer.api().sendCreateManifestFromPaths({{"C:\\out\\a.txt", "/src/1"}, {"C:/out//a.txt", "/src/2"}},
                                                        &response));
    EXPECT_FALSE(response.success);
    // The message names the destination in its normalised spelling: backslashes become slashes and
    // the doubled slash collapses, so both inputs end as C:/out/a.txt.
    EXPECT_EQ(response.message, "Two files of the manifest have the same destination: \"C:/out/a.txt\".");
    // The clash is between the second and third pairs, so comparing only with the first would miss
    // it. No response record is given, and the call must still refuse.
    EXPECT_FALSE(peer.api().sendCreateManifestFromPaths({{"a", "/1"}, {"x\\y", "/3"}, {"x/y", "/4"}}));
    // Neither call sent anything: the check runs in the client before a request goes out.
    EXPECT_TRUE(peer.takeRequests().empty());

    // Distinct destinations go out unchanged.
    EXPECT_TRUE(peer.api().sendCreateManifestFromPaths({{"C:\\out\\a.txt", "/src/1"}, {"C:/out/b.txt", "/src/2"}},
                                                       &response));
    EXPECT_EQ(response.returnValue.child("manifestId").asString(), "M1");

    // A file set keeps one source per destination whatever the spelling, so its request names each
    // destination once.
    auto mapping = std::make_shared<FileDestMapping>();
    FileSrcData first;
    first.src = RemotePath("/src/1");
    EXPECT_TRUE(addFileDestMapping(*mapping, RemotePath("C:\\out\\a.txt"), first));
    // The result tells whether the destination was new. This spelling normalises to the key
    // already present, so the call returns false.
    EXPECT_FALSE(addFileDestMapping(*mapping, RemotePath("C:/out//a.txt"), first));
    // Drops the request recorded for the accepted manifest above, so that the count below covers
    // only the next call.
    peer.takeRequests();
    EXPECT_TRUE(peer.api().sendCreateManifest(mapping, nullptr, &response));
    const std::vector<std::string> sent = peer.takeRequests();
    ASSERT_EQ(sent.size(), 1u);
    // The searched text includes line breaks and indentation, so it depends on the layout of the
    // written JSON as well as its content. The closing brace right after the pair proves that it
    // is the only mapping.
    EXPECT_NE(sent[0].find("\"mappings\": {\n   \"C:/out/a.txt\": \"/src/1\"\n  }"), std::string::npos) << sent[0];
}

} // namespace

namespace {

TEST(CommandResults, ManifestDestPathsAreReadAsAStream)
{
    // Only "destPath" members of the list's entries count, wherever else the key appears.
    CommandPeer peer(answers({{"send.getManifestFiles", R"({"success": true, "message": "", "return": {
        "destPath": "/not/an/entry", "fileMappings": [
            {"srcPath": "/s/a", "destPath": "/d/a", "fileSize": 1, "nested": {"destPath": "/not/either"}},
            {"srcPath": "/s/no-dest"},
            {"destPath": "/d/\u00e4 \"b\""}],
        "containsS3Files": false}})"}}));
    std::vector<std::string> paths;
    APIResponse response;
    const uint64_t limit = 5;
    // The callback gets a string_view, which owns no text, so each path is copied into a string
    // before the callback returns.
    EXPECT_TRUE(peer.api().sendGetManifestFileDestPaths(
        "M-1", &limit, [&paths](std::string_view path) { paths.emplace_back(path); }, &response));
    EXPECT_TRUE(response.success);
    EXPECT_EQ(paths, (std::vector<std::string>{"/d/a", "/d/\xc3\xa4 \"b\""}));
    const std::vector<std::string> requests = peer.takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("\"limit\": 5"), std::string::npos) << requests[0];
}

TEST(CommandResults, ManifestDestPathsOfARefusalOrBrokenAnswer)
{
    // The first answer is a valid refusal whose message is passed on. The second starts with
    // success true and breaks off inside the list, so the call must still fail after reading that
    // flag, with a message of the client's own.
    const struct {
        const char* answer;
        const char* message;
    } cases[] = {
        {R"({"success": false, "message": "No such manifest.", "errorType": "NotFound"})", "No such manifest."},
        {R"({"success": true, "message": "", "return": {"fileMappings": [{"destPath": "/d/a"})",
         "The server's file list is not valid JSON: Missing a comma or ']' after an array element."},
    };
    for (const auto& c : cases) {
        // Each case needs its own peer, because both answers belong to the same command name and a
        // handler holds one answer for a name.
        CommandPeer peer(answers({{"send.getManifestFiles", c.answer}}));
        APIResponse response;
        EXPECT_FALSE(peer.api().sendGetManifestFileDestPaths("M-1", nullptr, [](std::string_view) {}, &response));
        EXPECT_EQ(response.message, c.message);
    }
}

} // namespace
