// The command call, asynchronous commands and the request texts of the session commands, against
// a scripted server that answers each request with a given list of messages.
#include "transporttestsupport.h"

#include "apiclient/API.h"
#include "apiclient/ApiRequest.h"
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

using namespace zx::velmorant;

namespace {

const std::string kOk = "{\"success\": true, \"message\": \"\"}";

// Answers the n-th request with the n-th list of messages and records every request; closes the
// connection when the script runs out.
class ScriptedServer {
public:
    // Listens on a port the system picks, starts the serving thread and then connects the client,
    // so a test can send its first request at once.
    explicit ScriptedServer(std::vector<std::vector<std::string>> script)
    {
        Socket listener = listenOn(kLoopback, 0);
        mPort = portOf(listener);
        // The port has to be read before this line moves the listener away. The thread's function
        // holds its own copy of the script but also uses this object, so the thread must end
        // before the members do; the destructor sees to that through finish().
        mThread = std::make_unique<ServerThread>(std::move(listener), nullptr,
                                                 [this, script](ApiSocket& socket) { serve(socket, script); });
        mApi->connect("127.0.0.1", mPort, 20, "");
    }

    ~ScriptedServer() { finish(); }

    API& api() { return *mApi; }

    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRequests;
    }

    // Ends the session so that the recorded requests are complete.
    std::vector<std::string> finish()
    {
        // Disconnecting first ends a receive the server may still be waiting in; then the thread
        // object goes, and the list is read last. A test may call this itself and the destructor
        // calls it again: the second round finds the client disconnected and the pointer empty.
        mApi->disconnect();
        mThread.reset();
        return requests();
    }

private:
    void serve(ApiSocket& socket, const std::vector<std::vector<std::string>>& script)
    {
        // One request is taken per list, however many messages the list holds, so {heartbeat,
        // answer} is sent for a single request. A client that leaves early ends the script.
        for (const std::vector<std::string>& answers : script) {
            std::string request;
            if (socket.receiveMessage(&request) != ApiSocket::Result::Done)
                return;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mRequests.push_back(request);
            }
            // Compressed from 2048 bytes on, as a server answers a request that asks for it.
            for (const std::string& answer : answers)
                socket.sendMessage(answer, true, 0);
        }
        // Keeps the connection open after the last answer until the client sends more or goes.
        // With an empty script this receive takes the first request and returns, so that request
        // meets a closed connection instead of an answer.
        std::string ignored;
        socket.receiveMessage(&ignored);
    }

    SharedApi mApi = makeSharedApi();
    uint16_t mPort = 0;
    std::mutex mMutex;
    std::vector<std::string> mRequests;
    std::unique_ptr<ServerThread> mThread;
};

// The text from just after the 14 characters of the marker up to the brace that closes the whole
// request. The line break before that brace stays in, which is why the expected texts end in "
// }\n". A request without the marker gives an empty string.
std::string parametersOf(const std::string& request)
{
    const size_t start = request.find("\"parameters\": ");
    return start == std::string::npos ? std::string() : request.substr(start + 14, request.rfind('}') - start - 14);
}

TEST(ApiCall, HeartbeatsNeverReachTheCaller)
{
    // All four messages answer one request. The call has to pass over three heartbeats in a row,
    // not just one, and return the fourth message.
    ScriptedServer server({{heartbeatMessage, heartbeatMessage, heartbeatMessage,
                            "{\"success\": true, \"message\": \"done\", \"return\": {\"x\": 1}}"}});
    APIResponse response;
    EXPECT_TRUE(server.api().call(buildRawRequest("anything", ""), &response));
    EXPECT_EQ(response.message, "done");
    EXPECT_EQ(response.returnValue.child("x").asUInt(), 1u);
}

TEST(ApiCall, OnlyTheExactHeartbeatIsSkipped)
{
    // This text lacks the space after the colon, so it is taken as the answer itself. It has no
    // "success" member, which makes the call return false, and kOk is left unread.
    ScriptedServer server({{"{\"_heartbeat\":true}", kOk}});
    APIResponse response;
    // Set beforehand so that the last check proves the call overwrites the field even when the
    // answer does not carry it.
    response.success = true;
    EXPECT_FALSE(server.api().call(buildRawRequest("anything", ""), &response));
    EXPECT_FALSE(response.success);
}

TEST(ApiCall, RefusalIsAnOrdinaryResult)
{
    ScriptedServer server({{"{\"success\": false, \"message\": \"No.\", \"errorType\": \"OperationFailed\"}"},
                           {kOk}});
    // One response object serves both calls: the second, accepted answer has no errorType, so the
    // text left by the refusal must be cleared. The second call also shows that a refusal leaves
    // the connection usable.
    APIResponse response;
    EXPECT_FALSE(server.api().call(buildRawRequest("x", ""), &response));
    EXPECT_EQ(response.message, "No.");
    EXPECT_EQ(response.errorType, "OperationFailed");
    EXPECT_EQ(response.returnValue.kind(), qv::JsonNode::Undefined);
    EXPECT_TRUE(server.api().call(buildRawRequest("x", ""), &response));
    EXPECT_TRUE(response.errorType.empty());
}

TEST(ApiCall, ClosedConnectionThrowsAndDisconnects)
{
    // With no script the server closes on the first request. The first call throws while
    // receiving; the one at the end throws because the failure has already disconnected the
    // client.
    ScriptedServer server({});
    try {
        server.api().call(buildRawRequest("x", ""));
        FAIL() << "no exception";
    } catch (const APIError& error) {
        EXPECT_STREQ(error.what(), "Failed to receive response.");
    }
    EXPECT_FALSE(server.api().connected());
    EXPECT_THROW(server.api().call(buildRawRequest("x", "")), APIError);
}

TEST(ApiCall, CallAsyncTakesOnlyAValidRequestId)
{
    // accepted is both the expected return value and the expected response.success, so an answer
    // that says success but carries no usable id has to be turned into a failure. id is the value
    // expected in the caller's variable afterwards.
    struct Case {
        const char* name;
        std::string answer;
        bool accepted;
        uint64_t id;
    };
    const Case cases[] = {
        {"accepted", "{\"success\": true, \"message\": \"\", \"return\": {\"requestId\": 17}}", true, 17},
        {"largest id", "{\"success\": true, \"message\": \"\", \"return\": {\"requestId\": 18446744073709551615}}",
         true, 18446744073709551615ull},
        {"refused", "{\"success\": false, \"message\": \"busy\", \"return\": {\"requestId\": 5}}", false, 99},
        {"no return", kOk, false, 99},
        {"id as text", "{\"success\": true, \"message\": \"\", \"return\": {\"requestId\": \"17\"}}", false, 99},
        {"negative id", "{\"success\": true, \"message\": \"\", \"return\": {\"requestId\": -1}}", false, 99},
        {"fractional id", "{\"success\": true, \"message\": \"\", \"return\": {\"requestId\": 1.5}}", false, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{c.answer}});
        // 99 marks an untouched variable. The refused answer carries a valid id 5, yet 99 must
        // remain; the largest id, 18446744073709551615, must arrive without losing a digit.
        uint64_t id = 99;
        APIResponse response;
        EXPECT_EQ(server.api().callAsync(buildRawRequest("xAsync", ""), id, &response), c.accepted);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(response.success, c.accepted);
        // The answers with a bad or absent id have an empty message of their own, so for them the
        // text has to come from callAsync.
        if (!c.accepted) {
            EXPECT_FALSE(response.message.empty());
        }
    }
}

// A large answer asked for again and again: one that repeats the last compressed answer is
// neither inflated nor parsed. A plain frame in between (a heartbeat, a small answer) makes the
// next one count as new.
TEST(ApiCall, APolledAnswerThatRepeatsTheLastIsNotReadAgain)
{
    // Builds a list of 400 names, name0 to name399. With a one-letter name the items alone take
    // 2689 bytes: 1090 digits, 400 letters, 800 quotes and 399 commas. That is above the 2048 from
    // which the server compresses, while kOk stays plain.
    const auto listAnswer = [](const std::string& name) {
        std::string items;
        for (int i = 0; i < 400; ++i)
            items += (i ? ",\"" : "\"") + name + std::to_string(i) + "\"";
        return "{\"success\": true, \"message\": \"\", \"return\": {\"transfers\": [" + items + "]}}";
    };
    const std::string first = listAnswer("a");
    const std::string second = listAnswer("b");
    ASSERT_GE(first.size(), 2048u) << "large enough to be compressed";
    using Polled = API::PolledAnswer;
    // One poll: the messages the server sends for it, the expected outcome and the first name
    // expected in the parsed list. firstItem is empty where no list is to be found in the
    // document.
    struct Step {
        const char* name;
        std::vector<std::string> answers;
        Polled result;
        std::string firstItem;
    };
    const Step steps[] = {
        {"first", {first}, Polled::Answered, "a0"},
        {"the same", {first}, Polled::Repeated, ""},
        {"the same once more", {first}, Polled::Repeated, ""},
        {"another", {second}, Polled::Answered, "b0"},
        {"the same after a heartbeat", {heartbeatMessage, second}, Polled::Answered, "b0"},
        {"the same again", {second}, Polled::Repeated, ""},
        {"small plain answer", {kOk}, Polled::Answered, ""},
        {"the earlier one after it", {second}, Polled::Answered, "b0"},
        {"refused", {"{\"success\": false, \"message\": \"No.\", \"errorType\": \"InsufficientPermissions\"}"},
         Polled::Failed, ""},
    };
    std::vector<std::vector<std::string>> script;
    for (const Step& step : steps)
        script.push_back(step.answers);
    ScriptedServer server(script);
    // Carried from poll to poll, since a repeat is recognised against it. The document and the
    // response are new in each round, so nothing from an earlier answer can pass for a fresh one.
    std::string previous;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        JsonReader document;
        APIResponse response;
        EXPECT_EQ(server.api().getPolledRequestResult(7, previous, document, response), step.result);
        const qv::JsonNode* items = document.root()->childByPath("return/transfers");
        EXPECT_EQ(items ? std::string(items->childAt(0).asString()) : std::string(), step.firstItem);
        if (step.result == Polled::Failed) {
            EXPECT_EQ(response.errorType, "InsufficientPermissions");
        }
    }
    // A repeated answer saves the reading, not the request: nine steps make nine requests.
    const std::vector<std::string> requests = server.finish();
    ASSERT_EQ(requests.size(), std::size(steps));
    EXPECT_EQ(parametersOf(requests[1]), "{\n  \"requestId\": 7\n }\n");
}

TEST(SessionRequests, ParametersAreWrittenOnlyWhenGiven)
{
    const std::string accepted = "{\"success\": true, \"message\": \"\", \"return\": {\"requestId\": 3}}";
    // One list per request, in sending order. loginWithToken uses two of them, the accepted login
    // and the result for its id 3, so five calls make six requests.
    ScriptedServer server({{accepted}, {accepted}, {kOk}, {accepted}, {kOk}, {kOk}});
    const std::string name = "ann";
    const std::string password = "pw";
    const std::string token = "TOKEN";
    const std::string session = "S1";
    uint64_t id = 0;
    server.api().authAsync(nullptr, nullptr, &token, nullptr, id);
    server.api().authAsync(&name, &password, &token, &session, id);
    server.api().getRequestResult(3);
    server.api().loginWithToken(token, nullptr, nullptr);
    server.api().superuser();
    const std::vector<std::string> requests = server.finish();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(parametersOf(requests[0]), "{\n  \"token\": \"TOKEN\"\n }\n");
    EXPECT_EQ(parametersOf(requests[1]),
              "{\n  \"userName\": \"ann\",\n  \"password\": \"pw\",\n  \"token\": \"TOKEN\",\n  \"tokenSession\": \"S1\"\n }\n");
    EXPECT_EQ(parametersOf(requests[2]), "{\n  \"requestId\": 3\n }\n");
    EXPECT_EQ(parametersOf(requests[3]), "{\n  \"token\": \"TOKEN\"\n }\n");
    // The second half of loginWithToken. The whole text after it shows that a command without
    // parameters still sends an empty object.
    EXPECT_NE(requests[4].find("\"request\": \"getRequestResult\""), std::string::npos);
    EXPECT_EQ(requests[5], "{\n \"request\": \"superuser\",\n \"apiVersion\": 70,\n \"compressResponse\": true,\n"
                           " \"parameters\": {}\n}");
}

TEST(SessionRequests, RefusedLoginSendsNoResultRequest)
{
    // The second list would answer a request for the result if login sent one; the count of 1
    // shows that it stops at the refusal.
    ScriptedServer server({{"{\"success\": false, \"message\": \"Missing credentials.\"}"}, {kOk}});
    APIResponse response;
    EXPECT_FALSE(server.api().login("ann", "pw", &response));
    EXPECT_EQ(response.message, "Missing credentials.");
    EXPECT_EQ(server.finish().size(), 1u);
}

TEST(RequestText, StringMapOnlyIntoAnOpenRequest)
{
    JsonWriter writer;
    beginRequest(writer, "send.createTransfer", true);
    // The pairs are given as b, a and expected as a, b: they are written in key order.
    EXPECT_TRUE(writeStringMap(writer, "userData", {{"b", "2"}, {"a", "1"}}));
    const std::string text = finishRequest(writer);
    EXPECT_NE(text.find("\"userData\": {\n   \"a\": \"1\",\n   \"b\": \"2\"\n  }"), std::string::npos) << text;
    // finishRequest has closed the request, so the map is refused, and finishing again must return
    // the same text as before.
    EXPECT_FALSE(writeStringMap(writer, "more", {{"c", "3"}}));
    EXPECT_EQ(finishRequest(writer), text);
}

TEST(RequestText, ConstantsAreExact)
{
    EXPECT_EQ(std::strlen(heartbeatMessage), 20u);
    EXPECT_STREQ(heartbeatMessage, "{\"_heartbeat\": true}");
    EXPECT_EQ(std::strlen(transferCancelledByClientMessage), 37u);
}

} // namespace
