// The exact request text of every command, with its optional parameters absent and given, as
// a loopback peer receives it.
#include "commandpeer.h"

#include "apiclient/API.h"
#include "apiclient/FileSrcData.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace zx::velmorant;

namespace {

// Every command is accepted; asynchronous ones get request id 7.
const char kAccepted[] = "{\"success\": true, \"message\": \"\", \"return\": {\"requestId\": 7}}";

// The complete text expected from the client: four members in a fixed order, each indented by one
// space. parameters is put in as it stands, so a caller writes the inner lines with two spaces and
// the closing brace with one. The default {} is what a command sends when it has no parameters or
// all of them are absent.
std::string request(const std::string& command, const std::string& parameters = "{}")
{
    return "{\n \"request\": \"" + command + "\",\n \"apiVersion\": 70,\n \"compressResponse\": true,\n"
           " \"parameters\": " + parameters + "\n}";
}

// The second request of the blocking calls ls, mkdir and rm: they send the Async command, take the
// id from its answer and ask for the result. The 7 has to match the requestId in kAccepted.
const std::string kResultOf7 = request("getRequestResult", "{\n  \"requestId\": 7\n }");

// One call and what it must put on the wire. expected holds every request the call causes, in
// order: one for most commands, two for a blocking call that also fetches its result. name is
// shown when a check fails.
struct Case {
    const char* name;
    std::function<void(API&)> send;
    std::vector<std::string> expected;
};

// Values handed to the optional parameters.
const bool kTrue = true;
// Optional parameters are passed by address. Null leaves the member out of the request, while a
// pointer to false, to 0 or to an empty string writes that value; a literal has no address to
// pass, so the cases use named values.
const bool kFalse = false;
const std::string kBinary = "binary";
// Given, but empty: lsListAsync has to send "calculateHashType": "" for it instead of leaving the
// member out.
const std::string kEmpty;

// Two entries for the two forms a mapping can take in the request. The one with just a source is
// written as a plain string, the one with further fields as an object. The expected text lists
// C:/out/gen first although it is added second, because the entries come out in key order.
FileDestMappingRef sampleMapping()
{
    auto mapping = std::make_shared<FileDestMapping>();
    (*mapping)[RemotePath("dest/a.txt")].src = RemotePath("/src/a.txt");
    FileSrcData generated;
    // Backslashes become slashes in a RemotePath, so C:\src\gen is expected as C:/src/gen. The
    // destination below also has a doubled backslash, which ends up as a single slash: C:/out/gen.
    generated.src = RemotePath("C:\\src\\gen");
    // Appears as the number 4 in the expected "flags" member.
    generated.flags = FileSrcData::File;
    generated.size = 262144;
    generated.access = 6;
    // Sixteen digits do not fit into 32 bits; the request must carry them as a whole number, with
    // no exponent or decimal point.
    generated.mtimeus = 1700000000000000;
    (*mapping)[RemotePath("C:\\out\\\\gen")] = generated;
    return mapping;
}

// Listing, creating, moving and removing files. The Async calls are expected to send one request,
// while the blocking forms at the end of the list expect the same Async command followed by
// kResultOf7.
std::vector<Case> fileSystemCases()
{
    // A place for the request id that the Async calls return. Each lambda captures its own copy
    // and is mutable so that the call can write to it; the cases run after this function has
    // returned, when a reference to this variable would dangle.
    uint64_t id = 0;
    // Captured by value for the same reason as id. The drive letter and the space in the second
    // path must reach the server unchanged, and the order of the list is kept.
    const std::vector<std::string> paths = {"/a", "C:/b c"};
    return {
        {"lsAsync", [id](API& api) mutable { api.lsAsync("/data/in", false, id); },
         {request("lsAsync", R"({
  "path": "/data/in",
  "directory": false
 })")}},
        {"lsAsync resultAs", [id](API& api) mutable { api.lsAsync("/data/in", true, id, nullptr, &kBinary); },
         {request("lsAsync", R"({
  "path": "/data/in",
  "directory": true,
  "resultAs": "binary"
 })")}},
        {"lsListAsync empty", [id](API& api) mutable { api.lsListAsync({}, id); },
         {request("lsListAsync", R"({
  "pathList": []
 })")}},
        {"lsListAsync options", [id, paths](API& api) mutable { api.lsListAsync(paths, id, &kTrue, &kEmpty); },
         {request("lsListAsync", R"({
  "pathList": [
   "/a",
   "C:/b c"
  ],
  "statOnly": true,
  "calculateHashType": ""
 })")}},
        {"lsRootsAsync", [id](API& api) mutable { api.lsRootsAsync(id); }, {request("lsRootsAsync")}},
        {"duAsync", [id](API& api) mutable { api.duAsync("/data", id); },
         {request("duAsync", "{\n  \"path\": \"/data\"\n }")}},
        {"mkdirAsync", [id](API& api) mutable { api.mkdirAsync("/data/new", id); },
         {request("mkdirAsync", "{\n  \"path\": \"/data/new\"\n }")}},
        {"mkFileAsync size 0", [id](API& api) mutable { api.mkFileAsync("/t/f", 0, id); },
         {request("mkFileAsync", R"({
  "path": "/t/f",
  "size": 0
 })")}},
        {"mkFileAsync modifyExisting", [id](API& api) mutable { api.mkFileAsync("/t/f", 1048576, id, &kFalse); },
         {request("mkFileAsync", R"({
  "path": "/t/f",
  "size": 1048576,
  "modifyExisting": false
 })")}},
        {"rmAsync", [id](API& api) mutable { api.rmAsync("/t/f", id); },
         {request("rmAsync", "{\n  \"path\": \"/t/f\"\n }")}},
        {"mvAsync", [id](API& api) mutable { api.mvAsync("/t/f", "/t/g", id); },
         {request("mvAsync", R"({
  "path": "/t/f",
  "newPath": "/t/g"
 })")}},
        {"ls", [](API& api) { api.ls("/x", true); },
         {request("lsAsync", "{\n  \"path\": \"/x\",\n  \"directory\": true\n }"), kResultOf7}},
        {"ls resultAs", [](API& api) { api.ls("/x", false, nullptr, &kBinary); },
         {request("lsAsync", "{\n  \"path\": \"/x\",\n  \"directory\": false,\n  \"resultAs\": \"binary\"\n }"),
          kResultOf7}},
        {"mkdir", [](API& api) { api.mkdir("/x"); },
         {request("mkdirAsync", "{\n  \"path\": \"/x\"\n }"), kResultOf7}},
        {"rm", [](API& api) { api.rm("/x"); }, {request("rmAsync", "{\n  \"path\": \"/x\"\n }"), kResultOf7}},
    };
}

// Destinations and manifests. Two calls share the command send.createManifest: plain paths go into
// "fileMappings" and keep their backslashes, escaped for JSON, while a FileDestMapping goes into
// "mappings" with slashes. An empty map of either kind is still written, as {}.
std::vector<Case> destinationAndManifestCases()
{
    return {
        {"send.createDestination address only",
         [](API& api) { api.sendCreateDestination("10.0.0.5", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
         {request("send.createDestination", "{\n  \"destinationAddress\": \"10.0.0.5\"\n }")}},
        {"send.createDestination all",
         [](API& api) {
             // A rate is written as a floating-point number, so 500000 is expected as 500000.0,
             // unlike the port, which stays a plain integer.
             const SendRate rate(500000);
             const uint16_t port = 8887;
             const std::string key = "PK";
             // The arguments stand in the order of the members in the expected text. exclusive is
             // true and permanent is false, so exchanging these two would be noticed.
             api.sendCreateDestination("10.0.0.5", &rate, &port, &kTrue, &key, &kTrue, &kFalse);
         },
         {request("send.createDestination", R"({
  "destinationAddress": "10.0.0.5",
  "sendRateMax": 500000.0,
  "destinationPort": 8887,
  "authenticateDestination": true,
  "destinationPublicKey": "PK",
  "exclusive": true,
  "permanent": false
 })")}},
        {"send.getDestination", [](API& api) { api.sendGetDestination("D1"); },
         {request("send.getDestination", "{\n  \"destinationId\": \"D1\"\n }")}},
        {"send.getDestinations", [](API& api) { api.sendGetDestinations(); }, {request("send.getDestinations")}},
        {"send.deleteDestination", [](API& api) { api.sendDeleteDestination("D1"); },
         {request("send.deleteDestination", "{\n  \"destinationId\": \"D1\"\n }")}},
        {"send.updateTransferDefaults", [](API& api) { api.sendUpdateTransferDefaults("D1", nullptr); },
         {request("send.updateTransferDefaults", "{\n  \"destinationId\": \"D1\"\n }")}},
        {"send.updateTransferDefaults transport",
         [](API& api) {
             // The defaults command has one optional parameter; the case before it passes null and
             // expects the destination id alone.
             const std::string transport = "tcp";
             api.sendUpdateTransferDefaults("D1", &transport);
         },
         {request("send.updateTransferDefaults", "{\n  \"destinationId\": \"D1\",\n  \"transport\": \"tcp\"\n }")}},
        {"send.createManifest paths",
         [](API& api) { api.sendCreateManifestFromPaths({{"b/dest", "C:\\src\\b"}, {"a/dest", "/src/a"}}); },
         {request("send.createManifest", R"({
  "fileMappings": {
   "a/dest": "/src/a",
   "b/dest": "C:\\src\\b"
  }
 })")}},
        {"send.createManifest paths empty", [](API& api) { api.sendCreateManifestFromPaths({}); },
         {request("send.createManifest", "{\n  \"fileMappings\": {}\n }")}},
        {"send.createManifest empty",
         [](API& api) { api.sendCreateManifest(std::make_shared<FileDestMapping>(), nullptr); },
         {request("send.createManifest", "{\n  \"mappings\": {}\n }")}},
        {"send.createManifest all",
         [](API& api) {
             const CopyLinksFlags links = 1;
             const uint32_t flags = 20;
             // The third argument is null although the ones around it are given. Its member must
             // be missing without disturbing the others, so manifestFlags 20 follows directly
             // after symlinkOptions 1.
             api.sendCreateManifest(sampleMapping(), &links, nullptr, &flags);
         },
         {request("send.createManifest", R"({
  "mappings": {
   "C:/out/gen": {
    "src": "C:/src/gen",
    "flags": 4,
    "size": 262144,
    "access": 6,
    "mtimeus": 1700000000000000
   },
   "dest/a.txt": "/src/a.txt"
  },
  "symlinkOptions": 1,
  "manifestFlags": 20
 })")}},
        {"send.getManifest", [](API& api) { api.sendGetManifest("M1"); },
         {request("send.getManifest", "{\n  \"manifestId\": \"M1\"\n }")}},
        {"send.getManifests", [](API& api) { api.sendGetManifests(nullptr); }, {request("send.getManifests")}},
        {"send.getManifests limit",
         [](API& api) {
             // 32 bits wide here and 64 bits in the getManifestFiles case: the limit is passed as
             // a pointer, and a pointer to one integer type does not convert to a pointer to
             // another.
             const uint32_t limit = 1;
             api.sendGetManifests(&limit);
         },
         {request("send.getManifests", "{\n  \"limit\": 1\n }")}},
        {"send.getManifestFiles", [](API& api) { api.sendGetManifestFiles("M1", nullptr); },
         {request("send.getManifestFiles", "{\n  \"manifestId\": \"M1\"\n }")}},
        {"send.getManifestFiles limit",
         [](API& api) {
             const uint64_t limit = 1;
             api.sendGetManifestFiles("M1", &limit);
         },
         {request("send.getManifestFiles", "{\n  \"manifestId\": \"M1\",\n  \"limit\": 1\n }")}},
        {"send.deleteManifest", [](API& api) { api.sendDeleteManifest("M1"); },
         {request("send.deleteManifest", "{\n  \"manifestId\": \"M1\"\n }")}},
        {"send.waitForManifest", [](API& api) { api.sendWaitForManifest("M1"); },
         {request("send.waitForManifest", "{\n  \"manifestId\": \"M1\"\n }")}},
    };
}

// Transfers and the event log. Parameters that are not optional are written whatever their value:
// an empty urgency goes out as "" and SendRate(-1) as -1.0. The send and recv forms of a command
// differ by the prefix of the command name and take the same transferId.
std::vector<Case> transferCases()
{
    // As in fileSystemCases, each Async lambda takes a copy of this and lets the call write the
    // returned id into it.
    uint64_t id = 0;
    return {
        {"send.createTransfer ids only",
         [](API& api) {
             // Ten optional parameters, all null, so just the two ids may appear in the request.
             api.sendCreateTransfer("D1", "M1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr);
         },
         {request("send.createTransfer", "{\n  \"destinationId\": \"D1\",\n  \"manifestId\": \"M1\"\n }")}},
        {"send.createTransfer all",
         [](API& api) {
             const std::string path = "/in";
             const std::string urgency = "high";
             const uint32_t transferFlags = 5;
             // Zero is a value like any other: the request must contain
             // "checkpointFrequencySeconds": 0, where a null pointer would leave the member out.
             const uint32_t checkpoint = 0;
             const std::string user = "ann";
             const std::string token = "TOK";
             const std::string password = "pw";
             const uint64_t resolution = 1000000;
             // A float with no fraction keeps its decimal place in the text: 45.0, not 45.
             const float timeout = 45.0f;
             // The map orders its keys, so connectionTest is expected before transferOrigin
             // although it is listed second here.
             const std::map<std::string, std::string> userData = {{"transferOrigin", "1"}, {"connectionTest", "1"}};
             // The three strings for user, token and password stand next to each other and have
             // the same type, so the compiler would accept them in any order; their different
             // values make an exchange visible in the text.
             api.sendCreateTransfer("D1", "M1", &path, &urgency, &transferFlags, &checkpoint, &user, &token, &password,
                                    &resolution, &timeout, &userData);
         },
         {request("send.createTransfer", R"({
  "destinationId": "D1",
  "manifestId": "M1",
  "destinationPath": "/in",
  "urgency": "high",
  "transferFlags": 5,
  "checkpointFrequencySeconds": 0,
  "userName": "ann",
  "token": "TOK",
  "password": "pw",
  "fileTimeResolutionMicroseconds": 1000000,
  "timeoutSeconds": 45.0,
  "userData": {
   "connectionTest": "1",
   "transferOrigin": "1"
  }
 })")}},
        {"send.createTransfer empty user data, float widened",
         [](API& api) {
             // The float nearest to 0.1 is slightly larger. Widened to double and written with 17
             // significant digits it reads 0.10000000149011612, and the request must show exactly
             // that rather than a rounded 0.1.
             const float timeout = 0.1f;
             // An empty map that is given is written as "userData": {}; the case with ids only
             // passes null and expects no such member.
             const std::map<std::string, std::string> userData;
             api.sendCreateTransfer("D1", "M1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &timeout, &userData);
         },
         {request("send.createTransfer", R"({
  "destinationId": "D1",
  "manifestId": "M1",
  "timeoutSeconds": 0.10000000149011612,
  "userData": {}
 })")}},
        {"send.getTransfer", [](API& api) { api.sendGetTransfer("T1", nullptr); },
         {request("send.getTransfer", "{\n  \"transferId\": \"T1\"\n }")}},
        {"send.getTransfer complete flags", [](API& api) { api.sendGetTransfer("T1", &kTrue); },
         {request("send.getTransfer", "{\n  \"transferId\": \"T1\",\n  \"getCompleteFlags\": true\n }")}},
        {"send.getTransfers", [](API& api) { api.sendGetTransfers(); }, {request("send.getTransfers")}},
        {"send.getWebDownloads", [](API& api) { api.sendGetWebDownloads(); }, {request("send.getWebDownloads")}},
        {"send.deleteTransfer", [](API& api) { api.sendDeleteTransfer("T1"); },
         {request("send.deleteTransfer", "{\n  \"transferId\": \"T1\"\n }")}},
        {"recv.deleteTransfer", [](API& api) { api.recvDeleteTransfer("T1"); },
         {request("recv.deleteTransfer", "{\n  \"transferId\": \"T1\"\n }")}},
        {"send.failTransfer", [](API& api) { api.sendFailTransfer("T1", nullptr); },
         {request("send.failTransfer", "{\n  \"transferId\": \"T1\"\n }")}},
        {"send.failTransfer message",
         [](API& api) {
             // The call takes the address of a std::string, hence the copy of the constant. The
             // expected text spells the sentence out, so changing a word of the constant fails
             // here, while the test of the constants checks its length of 37.
             const std::string message = transferCancelledByClientMessage;
             api.sendFailTransfer("T1", &message);
         },
         {request("send.failTransfer", "{\n  \"transferId\": \"T1\",\n"
                                       "  \"message\": \"Transfer was cancelled by the client.\"\n }")}},
        {"send.waitForTransfer", [](API& api) { api.sendWaitForTransfer("T1"); },
         {request("send.waitForTransfer", "{\n  \"transferId\": \"T1\"\n }")}},
        {"send.updateObjectUserData", [](API& api) { api.sendUpdateObjectUserData("TOK", "linkAddress", nullptr); },
         {request("send.updateObjectUserData", "{\n  \"id\": \"TOK\",\n  \"key\": \"linkAddress\"\n }")}},
        {"send.updateObjectUserData value",
         [](API& api) {
             // The case before passes null and expects id and key alone; with a value given, a
             // third member follows them.
             const std::string value = "Pass";
             api.sendUpdateObjectUserData("T1", "integrityCheck", &value);
         },
         {request("send.updateObjectUserData", R"({
  "id": "T1",
  "key": "integrityCheck",
  "value": "Pass"
 })")}},
        {"send.schedulePingAsync", [id](API& api) mutable { api.sendSchedulePingAsync("D1", 3, id); },
         {request("send.schedulePingAsync", "{\n  \"destinationId\": \"D1\",\n  \"pingCount\": 3\n }")}},
        {"send.suspendTransferAsync", [id](API& api) mutable { api.sendSuspendTransferAsync("T1", id); },
         {request("send.suspendTransferAsync", "{\n  \"transferId\": \"T1\"\n }")}},
        {"recv.suspendTransferAsync", [id](API& api) mutable { api.recvSuspendTransferAsync("T1", id); },
         {request("recv.suspendTransferAsync", "{\n  \"transferId\": \"T1\"\n }")}},
        {"send.resumeTransferAsync", [id](API& api) mutable { api.sendResumeTransferAsync("T1", id); },
         {request("send.resumeTransferAsync", "{\n  \"transferId\": \"T1\"\n }")}},
        {"recv.resumeTransferAsync", [id](API& api) mutable { api.recvResumeTransferAsync("T1", id); },
         {request("recv.resumeTransferAsync", "{\n  \"transferId\": \"T1\"\n }")}},
        {"send.setTransferUrgencyAsync empty", [id](API& api) mutable { api.sendSetTransferUrgencyAsync("T1", "", id); },
         {request("send.setTransferUrgencyAsync", "{\n  \"transferId\": \"T1\",\n  \"urgency\": \"\"\n }")}},
        {"send.setTransferSendRateMaxAsync auto",
         [id](API& api) mutable { api.sendSetTransferSendRateMaxAsync("T1", SendRate(-1), id); },
         {request("send.setTransferSendRateMaxAsync", "{\n  \"transferId\": \"T1\",\n  \"sendRateMax\": -1.0\n }")}},
        {"recv.getTransfersAsync", [id](API& api) mutable { api.recvGetTransfersAsync(nullptr, id); },
         {request("recv.getTransfersAsync")}},
        {"recv.getTransfersAsync info", [id](API& api) mutable { api.recvGetTransfersAsync(&kTrue, id); },
         {request("recv.getTransfersAsync", "{\n  \"getTransferInfo\": true\n }")}},
        {"getIdleReceiverPortAsync", [id](API& api) mutable { api.getIdleReceiverPortAsync(id); },
         {request("getIdleReceiverPortAsync")}},
        {"getEventLog", [](API& api) { api.getEventLog(nullptr, nullptr); }, {request("getEventLog")}},
        {"getEventLog window",
         [](API& api) {
             // The final 1 has to survive, which a float or a 32-bit integer could not manage. The
             // limits are written in argument order, before and then after.
             const uint64_t before = 1700000000000001;
             const uint64_t after = 1699999999000000;
             api.getEventLog(&before, &after);
         },
         {request("getEventLog", "{\n  \"before\": 1700000000000001,\n  \"after\": 1699999999000000\n }")}},
    };
}

// Tokens for shared downloads and for the API. The two families have similar calls but different
// parameters: a shared token needs a manifest id, while createAPIToken has nothing but optional
// parameters, so with five nulls it sends {}.
std::vector<Case> tokenCases()
{
    return {
        {"send.createSharedToken manifest only",
         [](API& api) { api.sendCreateSharedToken("M1", nullptr, nullptr, nullptr, nullptr); },
         {request("send.createSharedToken", "{\n  \"manifestId\": \"M1\"\n }")}},
        {"send.createSharedToken all",
         [](API& api) {
             const std::string password = "pw";
             const uint32_t downloads = 3;
             // 86400 seconds are one day. The limit goes out in seconds, with no conversion on the
             // way.
             const uint32_t seconds = 86400;
             // The quotes inside the text must be escaped in the request, as \"final\"; written
             // bare they would end the JSON string early.
             const std::string description = "Q3 \"final\"";
             api.sendCreateSharedToken("M1", &password, &downloads, &seconds, &description);
         },
         {request("send.createSharedToken", R"({
  "manifestId": "M1",
  "password": "pw",
  "downloadLimit": 3,
  "timeLimitSeconds": 86400,
  "description": "Q3 \"final\""
 })")}},
        {"send.mintWebLink", [](API& api) { api.sendMintWebLink("TOK"); },
         {request("send.mintWebLink", "{\n  \"token\": \"TOK\"\n }")}},
        {"send.getSharedTokens", [](API& api) { api.sendGetSharedTokens(); }, {request("send.getSharedTokens")}},
        {"send.deleteSharedToken", [](API& api) { api.sendDeleteSharedToken("TOK"); },
         {request("send.deleteSharedToken", "{\n  \"token\": \"TOK\"\n }")}},
        {"send.updateSharedToken", [](API& api) { api.sendUpdateSharedToken("TOK", nullptr, nullptr); },
         {request("send.updateSharedToken", "{\n  \"token\": \"TOK\"\n }")}},
        {"send.updateSharedToken zero limit",
         [](API& api) {
             // A limit of 0 is sent as 0. The case before passes null and sends no limit at all,
             // so the server can tell the two apart.
             const uint32_t seconds = 0;
             const std::string description = "d";
             api.sendUpdateSharedToken("TOK", &seconds, &description);
         },
         {request("send.updateSharedToken", R"({
  "token": "TOK",
  "timeLimitSeconds": 0,
  "description": "d"
 })")}},
        {"createAPIToken none", [](API& api) { api.createAPIToken(nullptr, nullptr, nullptr, nullptr, nullptr); },
         {request("createAPIToken")}},
        {"createAPIToken all",
         [](API& api) {
             const std::string path = "/uploads";
             const std::string password = "pw";
             const uint32_t seconds = 3600;
             const std::string description = "drop box";
             // The cast comes before the shift, because shifting a 32-bit int by 62 places is
             // undefined. The result is 4611686018427387904, and the request must carry all its
             // digits as a whole number.
             const uint64_t permissions = uint64_t(1) << 62;
             api.createAPIToken(&path, &password, &seconds, &description, &permissions);
         },
         {request("createAPIToken", R"({
  "path": "/uploads",
  "password": "pw",
  "timeLimitSeconds": 3600,
  "description": "drop box",
  "permissions": 4611686018427387904
 })")}},
        {"getAPITokens", [](API& api) { api.getAPITokens(); }, {request("getAPITokens")}},
        {"deleteAPIToken", [](API& api) { api.deleteAPIToken("TOK"); },
         {request("deleteAPIToken", "{\n  \"token\": \"TOK\"\n }")}},
        {"updateAPIToken", [](API& api) { api.updateAPIToken("TOK", nullptr, nullptr); },
         {request("updateAPIToken", "{\n  \"token\": \"TOK\"\n }")}},
        {"updateAPIToken description",
         [](API& api) {
             // An empty description is still a given one and goes out as "", while the null time
             // limit next to it leaves no trace in the request.
             const std::string description = "";
             api.updateAPIToken("TOK", nullptr, &description);
         },
         {request("updateAPIToken", "{\n  \"token\": \"TOK\",\n  \"description\": \"\"\n }")}},
    };
}

std::vector<Case> configurationCases()
{
    // Used by the two addWranglerAsync cases, each with its own copy. Deleting a wrangler has no
    // Async form in this list and needs no id.
    uint64_t id = 0;
    return {
        {"setExternalAddress", [](API& api) { api.setExternalAddress("files.example.test"); },
         {request("setExternalAddress", "{\n  \"externalAddress\": \"files.example.test\"\n }")}},
        {"setTransportRoutes empty", [](API& api) { api.setTransportRoutes({}); },
         {request("setTransportRoutes", "{\n  \"routes\": []\n }")}},
        {"setTransportRoutes",
         [](API& api) { api.setTransportRoutes({{"10.1.0.0/16", "tcp"}, {"0.0.0.0/0", "udp"}}); },
         {request("setTransportRoutes", R"({
  "routes": [
   {
    "prefix": "10.1.0.0/16",
    "transport": "tcp"
   },
   {
    "prefix": "0.0.0.0/0",
    "transport": "udp"
   }
  ]
 })")}},
        {"getTransportRoutes", [](API& api) { api.getTransportRoutes(); }, {request("getTransportRoutes")}},
        {"setSandboxMapping no roots", [](API& api) { api.setSandboxMapping("ann", {}); },
         {request("setSandboxMapping", "{\n  \"userName\": \"ann\",\n  \"sandboxRoots\": {}\n }")}},
        {"setSandboxMapping",
         [](API& api) {
             SandboxMapping::Roots roots;
             // Added before archive but expected after it: the roots come out in the order of
             // their names, not of their insertion.
             roots.emplace("data", SandboxMapping::Path("/srv/data"));
             roots.emplace("archive", SandboxMapping::Path("/srv/archive"));
             api.setSandboxMapping("ann", roots);
         },
         {request("setSandboxMapping", R"({
  "userName": "ann",
  "sandboxRoots": {
   "archive": "/srv/archive",
   "data": "/srv/data"
  }
 })")}},
        {"getSandboxMappings", [](API& api) { api.getSandboxMappings(); }, {request("getSandboxMappings")}},
        {"deleteSandboxMapping", [](API& api) { api.deleteSandboxMapping("ann"); },
         {request("deleteSandboxMapping", "{\n  \"userName\": \"ann\"\n }")}},
        {"updateBandwidthLimits active flags only",
         [](API& api) {
             // Just the first and the fifth of seven parameters are given. The two active flags
             // must then follow each other in the request, and the true and false show which one
             // is which.
             api.updateBandwidthLimits(&kTrue, nullptr, nullptr, nullptr, &kFalse, nullptr, nullptr);
         },
         {request("updateBandwidthLimits", "{\n  \"incomingLimitActive\": true,\n  \"outgoingLimitActive\": false\n }")}},
        {"updateBandwidthLimits all",
         [](API& api) {
             const float incoming = 250000.0f;
             // As with the transfer timeout, the float becomes 0.10000000149011612 once widened,
             // while the 250000.0f above is exact and is written as 250000.0.
             const float outgoing = 0.1f;
             // The largest unsigned 32-bit number. If it were treated as signed on the way, it
             // would show up as -1.
             const uint32_t connections = 4294967295u;
             // The borrow flags are crossed: borrowOutgoing is the last of the incoming group and
             // borrowIncoming the last of the outgoing one. They are false and true here, so
             // mixing them up changes the text.
             api.updateBandwidthLimits(&kTrue, &incoming, &connections, &kFalse, &kTrue, &outgoing, &kTrue);
         },
         {request("updateBandwidthLimits", R"({
  "incomingLimitActive": true,
  "incomingRateLimit": 250000.0,
  "incomingMaxConnections": 4294967295,
  "borrowOutgoing": false,
  "outgoingLimitActive": true,
  "outgoingRateLimit": 0.10000000149011612,
  "borrowIncoming": true
 })")}},
        {"updateSchedulerParams none",
         [](API& api) { api.updateSchedulerParams(nullptr, nullptr, nullptr, nullptr); },
         {request("updateSchedulerParams")}},
        {"updateSchedulerParams all",
         [](API& api) {
             // The dialog holds unsigned 32-bit limits and widens them.
             const int64_t transfers = int64_t(std::numeric_limits<uint32_t>::max());
             const int64_t perDestination = 2;
             // Zero web links is a limit that is sent as 0 and not the same as passing null, which
             // the case without parameters covers.
             const int64_t weblinks = 0;
             const int64_t weblinksPerDestination = 1;
             // The four limits have the same type and four different values, 4294967295, 2, 0 and
             // 1, so each one can be followed to its member.
             api.updateSchedulerParams(&transfers, &perDestination, &weblinks, &weblinksPerDestination);
         },
         {request("updateSchedulerParams", R"({
  "maxConcurrentTransfers": 4294967295,
  "maxTransfersPerDestination": 2,
  "maxConcurrentWeblinks": 0,
  "maxWeblinksPerDestination": 1
 })")}},
        {"addWranglerAsync", [id](API& api) mutable { api.addWranglerAsync("ops", nullptr, id); },
         {request("addWranglerAsync", "{\n  \"name\": \"ops\"\n }")}},
        {"addWranglerAsync group", [id](API& api) mutable { api.addWranglerAsync("ops", &kTrue, id); },
         {request("addWranglerAsync", "{\n  \"name\": \"ops\",\n  \"isGroup\": true\n }")}},
        {"deleteWrangler", [](API& api) { api.deleteWrangler("S-1", nullptr); },
         {request("deleteWrangler", "{\n  \"id\": \"S-1\"\n }")}},
        {"deleteWrangler user", [](API& api) { api.deleteWrangler("S-1", &kFalse); },
         {request("deleteWrangler", "{\n  \"id\": \"S-1\",\n  \"isGroup\": false\n }")}},
        {"getWranglers", [](API& api) { api.getWranglers(); }, {request("getWranglers")}},
        {"resetSyncFolder", [](API& api) { api.resetSyncFolder(); }, {request("resetSyncFolder")}},
    };
}

// The five members that identify a sync folder, shared by the validate, update and unregister
// cases. The text begins with a line break and ends without a comma, so that it can either be
// closed at once or be continued. registerSyncFolder does not use it, as its request has the user
// names in between.
const char kRegistrationKey[] = R"(
  "localUserId": "u1",
  "localPath": "/watch",
  "remoteUid": "R-UID",
  "remoteUserId": "u2",
  "remotePath": "C:/in")";

// Wraps the key into a parameters object. rest has to bring its own leading comma and line break:
// ",\n  \"sync\": true" gives the five key members, then sync, then the closing brace. Without it
// the key stands alone.
std::string registration(const std::string& rest = std::string())
{
    // Starts from a std::string because two character arrays cannot be joined with +.
    return std::string("{") + kRegistrationKey + rest + "\n }";
}

// Sync folders, reverse receivers and receiver registrations. Where flags are given, pull and sync
// have opposite values in most cases, so an exchange of the two would change the text.
std::vector<Case> syncCases()
{
    return {
        {"validateSyncFolder",
         [](API& api) { api.validateSyncFolder("u1", "/watch", "R-UID", "u2", "C:/in", nullptr, nullptr, nullptr); },
         {request("validateSyncFolder", registration())}},
        {"validateSyncFolder flags",
         [](API& api) { api.validateSyncFolder("u1", "/watch", "R-UID", "u2", "C:/in", &kTrue, &kFalse, &kFalse); },
         {request("validateSyncFolder", registration(R"(,
  "pull": true,
  "sync": false,
  "checkUserWatch": false)"))}},
        {"registerSyncFolder",
         [](API& api) {
             // description and expiryTime are not optional here, so the empty text and the 0 are
             // both written. Only the two nulls at the end, pull and sync, leave their members
             // out.
             api.registerSyncFolder("u1", "ann", "/watch", "R-UID", "u2", "bob", "C:/in", "", 0, nullptr, nullptr);
         },
         {request("registerSyncFolder", R"({
  "localUserId": "u1",
  "localUser": "ann",
  "localPath": "/watch",
  "remoteUid": "R-UID",
  "remoteUserId": "u2",
  "remoteUser": "bob",
  "remotePath": "C:/in",
  "description": "",
  "expiryTime": 0
 })")}},
        {"registerSyncFolder flags",
         [](API& api) {
             // Here pull is false and sync is true. The expiry time needs more than 32 bits and is
             // expected as a whole number.
             api.registerSyncFolder("u1", "ann", "/watch", "R-UID", "u2", "bob", "C:/in", "nightly", 1800000000000000,
                                    &kFalse, &kTrue);
         },
         {request("registerSyncFolder", R"({
  "localUserId": "u1",
  "localUser": "ann",
  "localPath": "/watch",
  "remoteUid": "R-UID",
  "remoteUserId": "u2",
  "remoteUser": "bob",
  "remotePath": "C:/in",
  "description": "nightly",
  "expiryTime": 1800000000000000,
  "pull": false,
  "sync": true
 })")}},
        {"updateSyncFolder",
         [](API& api) {
             // Five nulls: an update without changes sends nothing but the key.
             api.updateSyncFolder("u1", "/watch", "R-UID", "u2", "C:/in", nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         {request("updateSyncFolder", registration())}},
        {"updateSyncFolder changes",
         [](API& api) {
             const int32_t direction = 2;
             const std::string description = "renamed";
             // An expiry of 0 is a change like any other and is sent; leaving the old value alone
             // takes a null pointer.
             const uint64_t expiry = 0;
             // The key keeps the names of the registration, and the changed values get names of
             // their own: newDirection, newDescription and newExpiryTime. pull and sync keep their
             // plain names.
             api.updateSyncFolder("u1", "/watch", "R-UID", "u2", "C:/in", &kTrue, &kFalse, &direction, &description,
                                  &expiry);
         },
         {request("updateSyncFolder", registration(R"(,
  "pull": true,
  "sync": false,
  "newDirection": 2,
  "newDescription": "renamed",
  "newExpiryTime": 0)"))}},
        {"unregisterSyncFolder",
         [](API& api) { api.unregisterSyncFolder("u1", "/watch", "R-UID", "u2", "C:/in", nullptr); },
         {request("unregisterSyncFolder", registration())}},
        {"unregisterSyncFolder sync",
         [](API& api) { api.unregisterSyncFolder("u1", "/watch", "R-UID", "u2", "C:/in", &kTrue); },
         {request("unregisterSyncFolder", registration(",\n  \"sync\": true"))}},
        {"send.authorizeReverseReceiver", [](API& api) { api.sendAuthorizeReverseReceiver("KEY"); },
         {request("send.authorizeReverseReceiver", "{\n  \"receiverPublicKey\": \"KEY\"\n }")}},
        {"send.revokeReverseReceiver", [](API& api) { api.sendRevokeReverseReceiver("KEY"); },
         {request("send.revokeReverseReceiver", "{\n  \"receiverPublicKey\": \"KEY\"\n }")}},
        {"recv.addRegistration", [](API& api) { api.recvAddRegistration("203.0.113.7:8886"); },
         {request("recv.addRegistration", "{\n  \"address\": \"203.0.113.7:8886\"\n }")}},
        {"recv.removeRegistration", [](API& api) { api.recvRemoveRegistration("203.0.113.7:8886"); },
         {request("recv.removeRegistration", "{\n  \"address\": \"203.0.113.7:8886\"\n }")}},
    };
}

// Runs a list of cases over a single peer and connection. Every request gets the same accepting
// answer, the one for a result included, so a blocking call runs through both of its steps.
void expectRequests(const std::vector<Case>& cases)
{
    CommandPeer peer([](const std::string&) { return std::string(kAccepted); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send(peer.api());
        // The peer records a request before it answers, so once send has returned the record is
        // complete. Taking it also empties it, and the next case starts from nothing.
        const std::vector<std::string> sent = peer.takeRequests();
        // Must come before the loop, which indexes expected by the position in sent. A wrong count
        // ends this function, so the remaining cases of the list are not run.
        ASSERT_EQ(sent.size(), c.expected.size());
        // Whole texts are compared, so spaces, line breaks and the order of the members count as
        // much as the values.
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i], c.expected[i]);
    }
}

// Each group is a test with a peer of its own, so a list that stops at a wrong count does not keep
// the others from running.
TEST(CommandRequests, FileSystem)
{
    expectRequests(fileSystemCases());
}

TEST(CommandRequests, DestinationsAndManifests)
{
    expectRequests(destinationAndManifestCases());
}

TEST(CommandRequests, Transfers)
{
    expectRequests(transferCases());
}

TEST(CommandRequests, SharedLinksAndApiTokens)
{
    expectRequests(tokenCases());
}

TEST(CommandRequests, ServerConfiguration)
{
    expectRequests(configurationCases());
}

TEST(CommandRequests, SyncFoldersAndPairing)
{
    expectRequests(syncCases());
}

} // namespace
