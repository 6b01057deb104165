/*
 * Covers a start from its rules to the files that arrive. The first tests call rule functions with
 * fixed values; the others build a StartEnvironment, fill a request, run it, and judge it by its
 * result and error text, by the commands the servers logged and, where a transfer is followed to
 * its end, by the files under the receiving root. Failures and older API versions come from server
 * arguments, so each variation gets a new environment. Only one environment lives at a time,
 * because each makes its own Location model.
 */
#include "core/sendreceive/starttransferfilesonebyonerequest.h"
#include "core/sendreceive/starttransferrequest.h"
#include "core/sendreceive/starttransferrules.h"
#include "core/common/troubleshootingswitches.h"
#include "core/monitor/transfer.h"
#include "startfixture.h"
#include "core/values/privatestring.h"

#include "apiclient/API.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <cstdio>
#include <filesystem>

namespace {

using namespace start_test;
using test_support::adminUser;

// Rules of a start that need no server.

TEST(StartTransferRules, NotificationLabelCountsTheOtherFiles)
{
    // total includes the first file, so the label counts total minus one: 5 gives "and 4 more
    // files", 2 gives the singular form. With an empty first path only the total is named.
    struct Case {
        std::string first;
        uint64_t total;
        const char* label;
    };
    const Case cases[] = {
        {"/data/a.txt", 1, "\"/data/a.txt\""},
        {"/data/a.txt", 2, "\"/data/a.txt\" and 1 more file"},
        {"/data/a.txt", 5, "\"/data/a.txt\" and 4 more files"},
        // An old sender is not asked for the first path of ten or more files.
        {"", 10, "10 files"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notificationLabel(c.first, c.total), QString::fromUtf8(c.label)) << c.total;
    EXPECT_EQ(notificationText(QStringLiteral("\"a\""), "/data/in"),
              QStringLiteral("\"a\" transferred to folder \"/data/in\""));
}

TEST(StartTransferRules, SocketBufferBelowOneAndAHalfMebibytesIsSmall)
{
    // The limit is 1.5 * 1048576 = 1572864 = 0x180000 bytes and is itself large enough; 0x17FFFF,
    // one byte less, is small. 0 stands for a size that was not reported and must not raise a
    // warning, so both functions let it pass.
    EXPECT_FALSE(isSmallSocketBuffer(0)); // not reported
    EXPECT_TRUE(isSmallSocketBuffer(1));
    EXPECT_TRUE(isSmallSocketBuffer(0x17FFFF));
    EXPECT_FALSE(isSmallSocketBuffer(0x180000));
    EXPECT_TRUE(isRecvBufferSizeAcceptable(0));
    EXPECT_FALSE(isRecvBufferSizeAcceptable(0x17FFFF));
}

TEST(StartTransferRules, TransferFlagsAreCombinedBitByBit)
{
    // Test flags 3 with both switches on stay 3; adding would send 6.
    EXPECT_EQ(combinedTransferFlags(3, false, false), 3u);
    // Each switch that is off adds its bit: 1 for the first, 2 for the second. So 0x10 becomes
    // 0x10 | 3 = 0x13, and 0x4 with the first switch on becomes 0x4 | 2 = 0x6.
    EXPECT_EQ(combinedTransferFlags(0x10, false, false), 0x13u);
    EXPECT_EQ(combinedTransferFlags(0x4, true, false), 0x6u);
    EXPECT_EQ(combinedTransferFlags(0, true, true), 0u);
    // With no flags and both switches off nothing is sent, although the combined value would be 3.
    // Any departure from that, a switch or a flag of its own, makes the field appear.
    EXPECT_FALSE(sendsTransferFlags(0, false, false));
    EXPECT_TRUE(sendsTransferFlags(0, true, false));
    EXPECT_TRUE(sendsTransferFlags(4, false, false));
}

TEST(StartTransferRules, TargetFolderKeepsItsLastElement)
{
    // Trailing slashes go, however many there are, except where they are the root itself: "/" and
    // "C:/" would otherwise lose their meaning.
    EXPECT_EQ(targetFolderText("/home/me/Downloads"), "/home/me/Downloads");
    EXPECT_EQ(targetFolderText("/home/me/Downloads//"), "/home/me/Downloads");
    EXPECT_EQ(targetFolderText("/"), "/");
    EXPECT_EQ(targetFolderText("C:/"), "C:/");
    // Only the last element remains, with a slash in front; the root has none and becomes
    // "/shared". The link download below expects this form as its destinationPath.
    EXPECT_EQ(tokenViewOfFolder("/data/dl/"), "/dl");
    EXPECT_EQ(tokenViewOfFolder("/"), "/shared");
}

TEST(StartTransferRules, CaseOnlyDuplicatesAreGroupedByTheirLowerCaseForm)
{
    // Paths are compared in lower case, beyond ASCII too, as the Ä and ä pair shows. "/in/b.txt"
    // is listed twice but spelled the same, so it forms no group. Within a group the spellings are
    // sorted by bytes, which puts "README" before "Readme".
    const auto groups = StartTransferRequest::findAndLogWindowsDuplicates(
        {"/in/b.txt", "/in/Readme.md", "/in/a.txt", "/in/README.md", "/in/Ä.txt", "/in/ä.txt", "/in/b.txt"});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (std::vector<std::string>{"/in/README.md", "/in/Readme.md"}));
    EXPECT_EQ(groups[1], (std::vector<std::string>{"/in/Ä.txt", "/in/ä.txt"}));
    EXPECT_TRUE(StartTransferRequest::findAndLogWindowsDuplicates({"/a", "/b"}).empty());
}

// Starts between two real stand-in instances.

class StartTransferTest : public ::testing::Test {
protected:
    // StatusMessage is the argument of the windowsFileDuplicate signal; Qt has to know the type to
    // carry it through a queued connection.
    void SetUp() override { qRegisterMetaType<StatusMessage>(); }

    // Null, with the reason reported, when the stand-ins could not start: every caller asserts
    // on it, so a missing environment fails the test instead of crashing the binary.
    std::unique_ptr<StartEnvironment> makeEnvironment(const StartEnvironment::Options& options = {})
    {
        auto environment = std::make_unique<StartEnvironment>(options);
        if (!environment->ready()) {
            ADD_FAILURE() << environment->error();
            return nullptr;
        }
        return environment;
    }

    // Two files dropped from Local's /data/out into the remote's /data/in.
    static void fillDrop(StartEnvironment& env, StartTransferRequest& request)
    {
        writeText(env.localRoot() + "/out/a.txt", "first file\n");
        // 300000 + 3 bytes with a tail of its own: a copy that was cut short would differ from the
        // source.
        writeText(env.localRoot() + "/out/b.bin", std::string(300000, 'x') + "end");
        request.setTransfer(env.localId(), env.remoteId(),
                            {dropped("/data/out/a.txt", "/data/in/a.txt"), dropped("/data/out/b.bin", "/data/in/b.bin")},
                            QString(), QString(), "/data/in", {}, 1, 0,
                            {{"name", QStringLiteral("Two files")}, {"description", QStringLiteral("d")}});
    }

    // Starts a two-file drop and gives back the request's error text ("" when it started).
    static QString startDrop(StartEnvironment& env)
    {
        StartTransferRequestPtr request = env.makeRequest(env.localId());
        fillDrop(env, *request);
        // The result code is dropped here, because result() already tells whether there is a
        // transfer id. A test that needs the code or the id runs the request itself.
        env.run(request);
        std::string id;
        return request->result(id) ? QString() : request->errorText();
    }
};

TEST_F(StartTransferTest, TwoFilesStartWithTheSequenceAndArriveIntact)
{
    auto env = makeEnvironment();
    ASSERT_TRUE(env);
    StartTransferRequestPtr request = env->makeRequest(env->localId());
    fillDrop(*env, *request);
    EXPECT_EQ(env->run(request), AsyncAPIRequest::Success);
    std::string id;
    ASSERT_TRUE(request->result(id)) << request->errorText().toStdString();
    EXPECT_FALSE(id.empty());
    EXPECT_TRUE(request->buffersOk());
    EXPECT_TRUE(request->transportNotice().isEmpty());

    // Taken before waitForTransfer, whose login and polling go to the same server; the list then
    // holds just what the start itself asked for.
    const std::vector<Command> sent = commands(env->local());
    EXPECT_EQ(commandNames(sent),
              (std::vector<std::string>{"authAsync", "getRequestResult", "getServerInfo", "send.createDestination",
                                        "send.createManifest", "send.waitForManifest", "send.getManifestFiles",
                                        "send.getManifestFiles", "send.createTransfer"}));
    // The manifest is read twice. One entry is enough for the first path, which the notification
    // names; the second reading goes up to the limit of the check for names that differ only in
    // case.
    EXPECT_EQ(sent[6].parameters.value("limit").toInt(), 1);
    EXPECT_EQ(sent[7].parameters.value("limit").toInteger(), qint64(StartTransferRequest::sDuplicateCheckLimit));
    const QJsonObject create = sent[8].parameters;
    // These keys have to be missing, not merely zero or empty. A plain drop has no flags to send,
    // and the path and the timeout belong to the link download tested further down.
    EXPECT_FALSE(create.contains("destinationPath"));
    EXPECT_FALSE(create.contains("transferFlags"));
    EXPECT_FALSE(create.contains("timeoutSeconds"));
    // "***" is the log's mask, so it shows that a password was sent without showing which. The
    // search through the whole log below makes sure that it does not appear anywhere else either.
    EXPECT_EQ(create.value("password").toString(), "***");
    const QJsonObject userData = create.value("userData").toObject();
    EXPECT_EQ(userData.value("transferOrigin").toString(), "1");
    EXPECT_EQ(userData.value("recvApiVersion").toString(), "70");
    EXPECT_EQ(userData.value("recvLocationId").toString(), env->remoteId().toString(QUuid::WithBraces));
    EXPECT_EQ(userData.value("name").toString(), "Two files");
    EXPECT_EQ(userData.value("notification").toString(),
              "\"/data/in/a.txt\" and 1 more file transferred to folder \"/data/in\"");
    EXPECT_EQ(request->transferName(), "Two files");
    // The receiver was asked only before and for its login and receive port.
    EXPECT_EQ(commandNames(commands(env->remote())),
              (std::vector<std::string>{"getServerInfo", "authAsync", "getRequestResult", "getIdleReceiverPortAsync",
                                        "getRequestResult"}));
    EXPECT_EQ(env->local().commandLog().find(adminUser().password), std::string::npos);

    // Success from run() means only that the transfer was created; the files can be compared once
    // the sender reports it complete.
    ASSERT_EQ(env->waitForTransfer(env->local(), id), "complete");
    EXPECT_EQ(readText(env->remoteRoot() + "/in/a.txt"), "first file\n");
    EXPECT_EQ(readText(env->remoteRoot() + "/in/b.bin"), readText(env->localRoot() + "/out/b.bin"));
}

TEST_F(StartTransferTest, ApiVersionsDecideWhatIsSent)
{
    // The rows sit on both sides of each limit. By the sender's version, sendRateMax is sent up to
    // 21, authenticateDestination is true from 28 on, and user data is posted separately up to 29.
    // By the receiver's version, the idle port is asked for from 41 on; a receiver at 40 gets the
    // first port it reported.
    struct Case {
        int sender;
        int receiver;
        bool sendRateMax;
        bool authenticate;
        bool postsUserData;
        bool asksIdlePort;
    };
    const Case cases[] = {
        {21, 40, true, false, true, false},
        {22, 41, false, false, true, true},
        {27, 40, false, false, true, false},
        {28, 41, false, true, true, true},
        {29, 40, false, true, true, false},
        {30, 41, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("S=" + std::to_string(c.sender) + " R=" + std::to_string(c.receiver));
        // The receiver reports a port list whose first entry is not where it listens.
        auto env = makeEnvironment({{"--api-version", std::to_string(c.sender)},
                                    {"--api-version", std::to_string(c.receiver), "--test-receiver-ports", "40999"}});
        ASSERT_TRUE(env);
        // The test stops at the start and does not wait for the files: in the rows with receiver
        // 40 the destination port is 40999, where nothing listens.
        ASSERT_EQ(startDrop(*env), "");
        const std::vector<Command> destination = commands(env->local(), {"send.createDestination"});
        ASSERT_EQ(destination.size(), 1u);
        const QJsonObject parameters = destination[0].parameters;
        EXPECT_EQ(parameters.contains("sendRateMax"), c.sendRateMax);
        if (c.sendRateMax) {
            EXPECT_EQ(parameters.value("sendRateMax").toDouble(), 500000.0);
        }
        EXPECT_EQ(parameters.value("authenticateDestination").toBool(), c.authenticate);
        // The default of true makes a missing key fail: the command has to say false itself.
        EXPECT_EQ(parameters.value("permanent").toBool(true), false);
        // 40999 is the first port of the reported list. Finding it shows that the list was used;
        // any other port has to come from getIdleReceiverPortAsync, which the next check counts.
        EXPECT_EQ(parameters.value("destinationPort").toInt() != 40999, c.asksIdlePort);
        EXPECT_EQ(commands(env->remote(), {"getIdleReceiverPortAsync"}).size(), c.asksIdlePort ? 1u : 0u);
        const auto posted = commands(env->local(), {"send.updateObjectUserData"});
        // From version 30 on nothing is posted on its own; the test above shows the same data
        // inside send.createTransfer.
        EXPECT_EQ(posted.size(), c.postsUserData ? 6u : 0u); // name, description and the four added
        if (c.postsUserData) {
            // In key order: "description" first (the log masks the "key" member itself).
            EXPECT_EQ(posted.front().parameters.value("value").toString(), "d");
        }
    }
}

TEST_F(StartTransferTest, SmallSocketBuffersGiveOneNoticeNamingTheirOwners)
{
    // 1572863 is one byte below the limit and 1572864 is exactly on it, so the last row gives no
    // notice. A null leaves the argument out and the server at its normal size, which raises no
    // warning. When both sides are small, one text names the receiver first and then the sender.
    struct Case {
        const char* recvBuffer;
        const char* sendBuffer;
        const char* owner; // empty: no notice
    };
    const Case cases[] = {
        {"1572863", "1572863", "both Remote receiver and Local sender"},
        {"1572863", nullptr, "Remote receiver"},
        {nullptr, "1572863", "Local sender"},
        {"1572864", "1572864", ""},
    };
    for (const Case& c : cases) {
        StartEnvironment::Options options;
        if (c.sendBuffer)
            options.localArguments = {"--test-data-buffer", c.sendBuffer};
        if (c.recvBuffer)
            options.remoteArguments = {"--test-data-buffer", c.recvBuffer};
        auto env = makeEnvironment(options);
        ASSERT_TRUE(env);
        StartTransferRequestPtr request = env->makeRequest(env->localId());
        fillDrop(*env, *request);
        env->run(request);
        std::string id;
        // A small buffer is a warning only: the transfer starts in every row.
        EXPECT_TRUE(request->result(id));
        const QString owner = QString::fromUtf8(c.owner);
        EXPECT_EQ(request->buffersOk(), owner.isEmpty()) << c.owner;
        EXPECT_EQ(request->bufferWarning(), owner.isEmpty() ? QString() : bufferWarningText(owner));
    }
    // The loop builds its expected text with the same function, so the full wording is fixed once
    // here.
    EXPECT_EQ(bufferWarningText(QStringLiteral("Remote receiver")),
              QStringLiteral("The OS on Remote receiver granted a smaller UDP socket buffer than requested; this "
                             "transfer may report high packet loss. See that machine's server log for the setting to "
                             "raise."));
}

TEST_F(StartTransferTest, EveryFailureSaysWhatFailed)
{
    // "--test-fail" takes a command and the text it fails with. For the destination, the manifest
    // and the wait for it, the server's text follows a prefix that names the step. The text from
    // send.createTransfer stands alone, and the "down" of a failed getServerInfo does not appear
    // at all.
    struct Case {
        std::vector<std::string> local;
        std::vector<std::string> remote;
        const char* text;
    };
    const Case cases[] = {
        {{}, {"--test-fail", "getServerInfo=down"}, "Unable to retrieve server info of the destination"},
        {{}, {"--test-receiver-ports", "none"}, "Unable to retrieve receiver port from server"},
        {{"--test-fail", "getServerInfo=down"}, {}, "Unable to retrieve API version or server Id."},
        {{"--test-fail", "send.createDestination=Destinations are not allowed here."},
         {},
         "Failed to create destination: Destinations are not allowed here."},
        {{"--test-fail", "send.createManifest=The source is not readable."},
         {},
         "Failed to create manifest: The source is not readable."},
        {{"--test-fail", "send.waitForManifest=A source file vanished."},
         {},
         "Failed to process source files: A source file vanished."},
        {{"--test-fail", "send.createTransfer=Too many transfers."}, {}, "Too many transfers."},
    };
    for (const Case& c : cases) {
        // Lives for one round only, so its servers and model are gone before the next row makes
        // new ones.
        auto env = makeEnvironment({c.local, c.remote});
        ASSERT_TRUE(env);
        EXPECT_EQ(startDrop(*env), QString::fromUtf8(c.text));
    }
}

TEST_F(StartTransferTest, RefusedLoginsAreNamed)
{
    auto env = makeEnvironment();
    ASSERT_TRUE(env);
    // The receiver refuses the destination's login: said so, not a later misleading step.
    env->location(env->remoteId()).mLogin =
        LoginCredentials(false, adminUser().name, "", PrivateString::encryptString("wrong password"));
    const QString text = startDrop(*env);
    EXPECT_TRUE(text.startsWith("Unable to log in to the destination server: ")) << text.toStdString();
    // Longer than the prefix means that some reason follows, without tying the test to the
    // server's wording.
    EXPECT_GT(text.size(), QString("Unable to log in to the destination server: ").size());
    // The start stopped before it created anything on the sender.
    EXPECT_TRUE(commands(env->local(), {"send.createDestination"}).empty());

    // The sender refuses: the base's login text, and the request ends as failed.
    env->location(env->localId()).mLogin =
        LoginCredentials(false, adminUser().name, "", PrivateString::encryptString("wrong password"));
    // Spelled out instead of calling startDrop, which would hide the result code checked here.
    StartTransferRequestPtr request = env->makeRequest(env->localId());
    fillDrop(*env, *request);
    EXPECT_EQ(env->run(request), AsyncAPIRequest::Failed);
    EXPECT_FALSE(request->errorText().isEmpty());
}

TEST_F(StartTransferTest, TargetFolderThatCannotBeListedStopsTheStart)
{
    auto env = makeEnvironment({{}, {"--test-fail", "lsAsync=No such folder."}});
    ASSERT_TRUE(env);
    writeText(env->localRoot() + "/leg/c.txt", "c");
    // The mapping is keyed by the path on the receiver and its value holds the path on the sender,
    // the reverse of the argument order of dropped().
    auto mappings = std::make_shared<zx::velmorant::FileDestMapping>();
    zx::velmorant::FileSrcData source;
    source.src = zx::velmorant::RemotePath("/data/leg/c.txt");
    (*mappings)[zx::velmorant::RemotePath("/data/watch/c.txt")] = source;
    StartTransferRequestPtr request = env->makeRequest(env->localId());
    request->setWatchFolderTransfer(env->localId(), env->remoteId(), mappings, "/data/watch/", 1, 4, {},
                                    QStringLiteral("low"));
    env->run(request);
    // Only the listing is made to fail, not mkdirAsync, and that is enough to report the folder as
    // not created. The folder was given as "/data/watch/"; the text and the command both carry it
    // without the last slash.
    EXPECT_EQ(request->errorText(), "Could not create target folder on destination server: '/data/watch'");
    EXPECT_EQ(commands(env->remote(), {"mkdirAsync"}).front().parameters.value("path").toString(), "/data/watch");
}

TEST_F(StartTransferTest, WatchLegSendsItsMappingsAndTheLegKeys)
{
    auto env = makeEnvironment();
    ASSERT_TRUE(env);
    writeText(env->localRoot() + "/leg/c.txt", "leg file");
    auto mappings = std::make_shared<zx::velmorant::FileDestMapping>();
    zx::velmorant::FileSrcData source;
    source.src = zx::velmorant::RemotePath("/data/leg/c.txt");
    (*mappings)[zx::velmorant::RemotePath("/data/watch/c.txt")] = source;
    // The switch is global and is on only while the request is made and filled; the zero
    // checkpoint frequency expected below shows that the request keeps the value. It is put back
    // before the first ASSERT after it, since a failing ASSERT returns at once and would leave it
    // on for later tests.
    TroubleshootingSwitches::sDisableCheckpoints = true;
    StartTransferRequestPtr request = env->makeRequest(env->localId());
    request->setWatchFolderTransfer(env->localId(), env->remoteId(), mappings, "/data/watch", 1, 4, {},
                                    QStringLiteral("low"));
    TroubleshootingSwitches::sDisableCheckpoints = false;
    env->run(request);
    std::string id;
    ASSERT_TRUE(request->result(id)) << request->errorText().toStdString();
    const QJsonObject create = commands(env->local(), {"send.createTransfer"}).front().parameters;
    // The leg's own 4 joins the two default bits: 4 | 3 = 7.
    EXPECT_EQ(create.value("transferFlags").toInt(), 7);
    // With -1 as the default, a missing key fails; the zero has to be sent explicitly.
    EXPECT_EQ(create.value("checkpointFrequencySeconds").toInt(-1), 0);
    // 1000000 microseconds are one second.
    EXPECT_EQ(create.value("fileTimeResolutionMicroseconds").toInt(), 1000000);
    EXPECT_EQ(create.value("urgency").toString(), "low");
    EXPECT_FALSE(create.contains("destinationPath"));
    EXPECT_FALSE(commands(env->local(), {"send.createManifest"}).front().parameters.contains("manifestFlags"));
    ASSERT_EQ(env->waitForTransfer(env->local(), id), "complete");
    EXPECT_EQ(readText(env->remoteRoot() + "/watch/c.txt"), "leg file");
}

TEST_F(StartTransferTest, TcpSettingIsCheckedAgainstTheReceiverAndPushedByNewSenders)
{
    {
        // The inner block ends this environment before the loop below makes its own.
        auto env = makeEnvironment({{}, {"--test-no-tcp-data-port"}});
        ASSERT_TRUE(env);
        env->location(env->remoteId()).mTransport = QStringLiteral("tcp");
        StartTransferRequestPtr request = env->makeRequest(env->localId());
        fillDrop(*env, *request);
        env->run(request);
        std::string id;
        EXPECT_TRUE(request->result(id));
        EXPECT_EQ(request->transportNotice(),
                  "\"Remote\" has no TCP data plane, so this transfer runs on QUIC rather than the TCP transport set on "
                  "that location. The receiving server needs to be started with --recv-tcp-port (or "
                  "--recv-tcp-shared-port).");
        // The receiver cannot take TCP, so the sender is not told to use it. The start still
        // succeeds and the notice tells the user why the setting had no effect.
        EXPECT_TRUE(commands(env->local(), {"send.updateTransferDefaults"}).empty());
    }
    // 46 is the first sender version that is sent the transport setting. A sender at 45 gets no
    // such command, yet the start goes through.
    for (const int sender : {45, 46}) {
        auto env = makeEnvironment({{"--api-version", std::to_string(sender)}, {}});
        ASSERT_TRUE(env);
        env->location(env->remoteId()).mTransport = QStringLiteral("tcp");
        ASSERT_EQ(startDrop(*env), "");
        const auto pushed = commands(env->local(), {"send.updateTransferDefaults"});
        ASSERT_EQ(pushed.size(), sender >= 46 ? 1u : 0u) << sender;
        if (!pushed.empty()) {
            EXPECT_EQ(pushed[0].parameters.value("transport").toString(), "tcp");
        }
    }
}

TEST_F(StartTransferTest, OneTransferPerFileWithOneCaseWarning)
{
    auto env = makeEnvironment();
    ASSERT_TRUE(env);
    // Needs a file system that tells case apart: elsewhere these two names are one file, and there
    // would be neither a warning nor three transfers.
    writeText(env->localRoot() + "/set/Case.txt", "upper");
    writeText(env->localRoot() + "/set/case.txt", "lower");
    writeText(env->localRoot() + "/set/other.txt", "other");
    FilesData folder = dropped("/data/set", "/data/in/set");
    // dropped() makes a plain file; as a directory the entry has to be listed by the sender before
    // there are files to split up.
    folder.type = FilesData::DirectoryType;
    auto request = makeStartTransferFilesOneByOneRequest(env->location(env->localId()));
    request->setTransfer(env->localId(), env->remoteId(), {folder}, QString(), QString(), "/data/in", {}, 1, 0, {});
    // Declared before context, so it outlives the connection whose lambda counts into it.
    int warnings = 0;
    QObject context;
    QObject::connect(request.get(), &StartTransferRequest::windowsFileDuplicate, &context,
                     [&warnings](const StatusMessage&) { ++warnings; });
    env->run(request);
    std::string id;
    ASSERT_TRUE(request->result(id)) << request->errorText().toStdString();
    EXPECT_TRUE(request->errorText().isEmpty());
    // The signal may be delivered after run() has returned, so up to two seconds are allowed for
    // it. Expecting exactly 1 then shows that the warning covers the set as a whole and is not
    // repeated for each of the three files.
    waitFor([&warnings] { return warnings > 0; }, 2000);
    EXPECT_EQ(warnings, 1);

    // Eleven commands are expected: a temporary manifest lists the folder and is deleted, then
    // come three manifests of one file each, then three pairs of destination and transfer. All the
    // manifests exist before the first transfer is created.
    const std::vector<Command> sent = commands(env->local(), {"send.createManifest", "send.deleteManifest",
                                                              "send.createDestination", "send.createTransfer"});
    EXPECT_EQ(commandNames(sent),
              (std::vector<std::string>{"send.createManifest", "send.deleteManifest", "send.createManifest",
                                        "send.createManifest", "send.createManifest", "send.createDestination",
                                        "send.createTransfer", "send.createDestination", "send.createTransfer",
                                        "send.createDestination", "send.createTransfer"}));
    // The last file in key order is the one whose transfer the result names.
    EXPECT_EQ(request->userData().at("notification"), "\"/data/in/set/other.txt\" transferred to folder \"/data/in\"");
    // id belongs to the last transfer only. The other two may still be running, which is why just
    // other.txt is read back.
    ASSERT_EQ(env->waitForTransfer(env->local(), id), "complete");
    EXPECT_EQ(readText(env->remoteRoot() + "/in/set/other.txt"), "other");
}

TEST_F(StartTransferTest, OnePerFileKeepsAFailedManifestsTextBesideTheOthersStarts)
{
    // Call 1 is the temporary manifest; call 3 is the second single file's.
    auto env = makeEnvironment({{"--test-fail", "send.createManifest@3=The file is locked."}, {}});
    ASSERT_TRUE(env);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        writeText(env->localRoot() + "/set/" + name, name);
    FilesData folder = dropped("/data/set", "/data/in");
    folder.type = FilesData::DirectoryType;
    auto request = makeStartTransferFilesOneByOneRequest(env->location(env->localId()));
    request->setTransfer(env->localId(), env->remoteId(), {folder}, QString(), QString(), "/data/in", {}, 1, 0, {});
    env->run(request);
    std::string id;
    // A result and an error text can stand side by side: id names a transfer that started, and the
    // text tells of the file that did not.
    EXPECT_TRUE(request->result(id));
    EXPECT_EQ(request->errorText(), "Failed to create manifest: The file is locked.");
    // Three files less the one whose manifest failed.
    EXPECT_EQ(commands(env->local(), {"send.createTransfer"}).size(), 2u);

    // A temporary manifest the sender refuses: no transfer, and the text says so. One Location
    // model at a time: the first environment goes before the second makes its own.
    request.reset();
    // The request was made from a Location of this environment, so it is released first.
    env.reset();
    // Without "@3" the failure applies from the first call on, so the temporary manifest is
    // already refused and there are no files to go through.
    auto refused = makeEnvironment({{"--test-fail", "send.createManifest=Not allowed."}, {}});
    ASSERT_TRUE(refused);
    auto second = makeStartTransferFilesOneByOneRequest(refused->location(refused->localId()));
    second->setTransfer(refused->localId(), refused->remoteId(), {folder}, QString(), QString(), "/data/in", {}, 1, 0,
                        {});
    refused->run(second);
    EXPECT_FALSE(second->result(id));
    EXPECT_EQ(second->errorText(), "Failed to create manifest: Not allowed.");
    EXPECT_TRUE(commands(refused->local(), {"send.createDestination"}).empty());
}

// The sender on 127.0.0.2 cannot reach Local on 127.0.0.1 by address: it waits for Local to
// register by reverse dial, polling every 500 ms.
TEST_F(StartTransferTest, ReverseDialWaitsForTheRegistration)
{
    // The number given to the server is how many polls it takes until the registration appears. 3
    // is reached, and the start goes on after the third question. 1000 is out of reach: the
    // request gives up after 10 polls, about five seconds at 500 ms each.
    struct Case {
        const char* polls;
        bool starts;
        size_t asked;
    };
    for (const Case& c : {Case{"3", true, 3}, Case{"1000", false, 10}}) {
        auto env = makeEnvironment({{}, {"--test-reverse-registration", c.polls}});
        ASSERT_TRUE(env);
        // The roles are swapped here: the remote instance sends and Local receives.
        writeText(env->remoteRoot() + "/out/r.txt", "reverse");
        StartTransferRequestPtr request = env->makeRequest(env->remoteId());
        request->setTransfer(env->remoteId(), env->localId(), {dropped("/data/out/r.txt", "/data/in/r.txt")},
                             QString(), QString(), "/data/in", {}, 1, 0, {});
        env->run(request);
        std::string id;
        EXPECT_EQ(request->result(id), c.starts) << request->errorText().toStdString();
        const auto made = commands(env->remote(), {"send.createDestination"});
        // Waiting repeats only send.getDestination; the destination itself is created once.
        ASSERT_EQ(made.size(), 1u);
        // An empty address leaves the sender nothing to dial, so the connection has to come from
        // Local.
        EXPECT_EQ(made[0].parameters.value("destinationAddress").toString(), "");
        EXPECT_EQ(commands(env->remote(), {"send.getDestination"}).size(), c.asked);
        if (!c.starts) {
            EXPECT_EQ(request->errorText(),
                      "This machine only has a private address (127.0.0.1), so \"Remote\" must reach it by reverse dial "
                      "-- and this machine is not currently registered there. Log out of \"Remote\" and log in again "
                      "to re-pair; if that does not help, check that \"Remote\" is running Velmorant 3.0 or later.");
        }
    }
}

// A download link's server never gets this machine's own login: Local makes a receive token for
// the target folder, and the transfer carries that token alone.
TEST_F(StartTransferTest, LinkDownloadHandsTheSenderAReceiveTokenOnly)
{
    // Below API 60 the sender is given Local's address, so it dials Local directly.
    auto env = makeEnvironment({{}, {"--api-version", "59"}});
    ASSERT_TRUE(env);
    writeText(env->remoteRoot() + "/shared/s.txt", "shared bytes");
    // Plays the person who shares the file: a connection of its own, logged in as the admin user,
    // makes the manifest and the token of the link. The request under test gets nothing of this
    // but the token.
    zx::velmorant::SharedApi sharer = env->remote().connect();
    ASSERT_TRUE(sharer->login(adminUser().name, adminUser().password));
    // Maps the path on the server to the name inside the transfer, so the file arrives as s.txt
    // directly below the target folder.
    std::map<std::string, std::string> paths{{"/data/shared/s.txt", "s.txt"}};
    zx::velmorant::APIResponse made;
    ASSERT_TRUE(sharer->sendCreateManifestFromPaths(paths, &made)) << made.message;
    std::string manifestId;
    made.returnValue.get("manifestId", manifestId);
    zx::velmorant::APIResponse link;
    ASSERT_TRUE(sharer->sendCreateSharedToken(manifestId, nullptr, nullptr, nullptr, nullptr, &link)) << link.message;
    std::string token;
    link.returnValue.get("token", token);

    Location& linkLocation = env->location(env->remoteId());
    // The first argument is true here, where the fixture passes false for a user name and
    // password: the token takes the place of the name and there is no password. The reference
    // changes the model's record, so this has to come before makeRequest.
    linkLocation.mLogin = LoginCredentials(true, token, "", QByteArray());
    // The folder already exists, yet the start still sends mkdirAsync, as a check further down
    // expects.
    std::filesystem::create_directories(env->localRoot() + "/dl");
    StartTransferRequestPtr request = env->makeRequest(env->remoteId());
    request->setDownloadFromLink(env->remoteId(), env->localId(), "/data/dl/", {{"name", QStringLiteral("Link")}});
    env->run(request);
    std::string id;
    ASSERT_TRUE(request->result(id)) << request->errorText().toStdString();

    // The link's login is used to look up what it offers, and a single entry is asked for.
    const auto manifests = commands(env->remote(), {"send.getManifests"});
    ASSERT_EQ(manifests.size(), 1u);
    EXPECT_EQ(manifests[0].parameters.value("limit").toInt(), 1);
    const QJsonObject create = commands(env->remote(), {"send.createTransfer"}).front().parameters;
    // The key is missing altogether, so no password of this machine reaches the link's server, not
    // even an empty one. The masked token is the one that Local made for this transfer.
    EXPECT_FALSE(create.contains("password"));
    EXPECT_EQ(create.value("token").toString(), "***");
    // The token is bound to /data/dl, and seen through it that folder is "/dl", which is what
    // tokenViewOfFolder gives. The full path would be wrong for the holder of the token.
    EXPECT_EQ(create.value("destinationPath").toString(), "/dl");
    // 1800 seconds are half an hour.
    EXPECT_EQ(create.value("timeoutSeconds").toDouble(), 1800.0);
    const auto minted = commands(env->local(), {"createAPIToken"});
    ASSERT_EQ(minted.size(), 1u);
    EXPECT_EQ(minted[0].parameters.value("path").toString(), "/data/dl");
    // Exactly one permission bit is set, number 62. The value is too large for toInt(), so it is
    // read as a 64-bit number.
    EXPECT_EQ(minted[0].parameters.value("permissions").toVariant().toULongLong(), uint64_t(1) << 62);
    EXPECT_GT(minted[0].parameters.value("timeLimitSeconds").toInt(), 0);
    EXPECT_EQ(commands(env->local(), {"mkdirAsync"}).front().parameters.value("path").toString(), "/data/dl");

    // The remote instance is the sender here, so that is where the end of the transfer shows.
    ASSERT_EQ(env->waitForTransfer(env->remote(), id), "complete");
    EXPECT_EQ(readText(env->localRoot() + "/dl/s.txt"), "shared bytes");
}

TEST_F(StartTransferTest, LinkWithoutManifestIsNamed)
{
    // The link's server reaches Local by reverse dial, registered at once.
    auto env = makeEnvironment({{}, {"--test-reverse-registration", "0"}});
    ASSERT_TRUE(env);
    StartTransferRequestPtr request = env->makeRequest(env->remoteId());
    // The remote server has just been started and nobody has made a manifest on it, so the query
    // succeeds with an empty list. That case gets the fixed words "no manifest" after the prefix.
    request->setDownloadFromLink(env->remoteId(), env->localId(), "/data/dl", {});
    env->run(request);
    EXPECT_EQ(request->errorText(), "Failed to retrieve manifest from download link: no manifest");

    // One Location model at a time: the first environment goes before the second makes its own.
    request.reset();
    env.reset();
    // Here the query itself fails, and the server's own text takes the place of "no manifest". The
    // registration is again there at once, so that the start gets as far as asking for the
    // manifest.
    auto failing = makeEnvironment(
        {{}, {"--test-reverse-registration", "0", "--test-fail", "send.getManifests=Link expired."}});
    ASSERT_TRUE(failing);
    StartTransferRequestPtr second = failing->makeRequest(failing->remoteId());
    second->setDownloadFromLink(failing->remoteId(), failing->localId(), "/data/dl", {});
    failing->run(second);
    EXPECT_EQ(second->errorText(), "Failed to retrieve manifest from download link: Link expired.");
}

} // namespace

// A re-send (the transfers page's Retry) starts over the finished transfer's own manifest: no
// new listing on the sender, the same files again.
TEST_F(StartTransferTest, ReSendReusesTheFinishedTransfersManifest)
{
    auto env = makeEnvironment();
    ASSERT_TRUE(env);
    StartTransferRequestPtr first = env->makeRequest(env->localId());
    fillDrop(*env, *first);
    ASSERT_EQ(env->run(first), AsyncAPIRequest::Success) << first->errorText().toStdString();
    std::string firstId;
    ASSERT_TRUE(first->result(firstId));
    // The first transfer has to be over before its file is removed below; otherwise it could still
    // write a.txt itself.
    ASSERT_EQ(env->waitForTransfer(env->local(), firstId), "complete");
    const std::vector<Command> made = commands(env->local(), {"send.createTransfer"});
    ASSERT_EQ(made.size(), 1u);
    // The log shows the manifest id unmasked, so the id the first start used can be handed to the
    // second.
    const std::string manifestId = made[0].parameters.value("manifestId").toString().toStdString();
    ASSERT_FALSE(manifestId.empty());
    // With the first copy gone, a.txt can be back at the end only if the second transfer delivered
    // it.
    std::remove((env->remoteRoot() + "/in/a.txt").c_str());

    // Filled by hand with the id, the owner, the manifest id and the user data; no monitor runs in
    // this test.
    auto finished = std::make_shared<monitor::Transfer>();
    finished->transferId = firstId;
    finished->owner = adminUser().name;
    finished->manifest.manifestId = manifestId;
    finished->userData = {{"name", "Again"}};
    StartTransferRequestPtr again = env->makeRequest(env->localId());
    again->setResend(finished, env->localId(), env->remoteId());
    ASSERT_EQ(env->run(again), AsyncAPIRequest::Success) << again->errorText().toStdString();
    std::string againId;
    ASSERT_TRUE(again->result(againId));
    // The manifest is shared but the transfer is a new one with its own id.
    EXPECT_NE(againId, firstId);

    // Still the one from the first start: the re-send added no manifest, and the check below finds
    // the same manifest id in both send.createTransfer commands.
    EXPECT_EQ(commands(env->local(), {"send.createManifest"}).size(), 1u);
    const std::vector<Command> creates = commands(env->local(), {"send.createTransfer"});
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[1].parameters.value("manifestId").toString().toStdString(), manifestId);
    ASSERT_EQ(env->waitForTransfer(env->local(), againId), "complete");
    EXPECT_EQ(readText(env->remoteRoot() + "/in/a.txt"), "first file\n");
}
