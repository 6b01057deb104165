#include "gui/monitor/soloinstance.h"

#include "apiclient/FileSrcData.h"
#include "apiclient/SendRate.h"
#include "apiclient/ServerInfo.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTest>

using zx::velmorant::APIResponse;
using zx::velmorant::FileSrcData;
using zx::velmorant::RemotePath;

namespace monitor_test {

// A failed start, login or server query is reported as a test failure and returns early. A
// constructor cannot return a result, so mApi staying null is what tells the caller.
SoloInstance::SoloInstance(std::vector<std::string> arguments, int logLevel)
{
    test_support::StandInOptions options;
    options.extraArguments = {"--root", "data=" + mRoot.path()};
    options.extraArguments.insert(options.extraArguments.end(), arguments.begin(), arguments.end());
    options.logLevel = logLevel;
    mServer = std::make_unique<test_support::StandInServer>(options);
    std::string error;
    if (!mServer->start(&error)) {
        ADD_FAILURE() << error;
        return;
    }
    zx::velmorant::SharedApi api = mServer->connect();
    APIResponse response;
    if (!api->login(test_support::adminUser().name, test_support::adminUser().password, &response)
        || !api->getServerInfo(&response)) {
        ADD_FAILURE() << response.message;
        return;
    }
    zx::velmorant::ServerInfo info;
    zx::velmorant::readServerInfo(response.returnValue, info);
    mReceiverPort = info.receiverPort;
    mApi = api;
}

SoloInstance::Sender* SoloInstance::senderFor(const test_support::StandInUser& user, std::string* error)
{
    // The lookup adds an empty entry for a new user. If the login fails, the entry keeps a null
    // api and the next call tries again. The returned pointer stays valid as users are added,
    // because std::map does not move its elements.
    Sender& sender = mSenders[user.name];
    if (sender.api)
        return &sender;
    APIResponse response;
    if (user.name == test_support::adminUser().name) {
        sender.api = mApi;
    } else {
        zx::velmorant::SharedApi api = mServer->connect();
        if (!api->login(user.name, user.password, &response)) {
            *error = "Failed to log in: " + response.message;
            return nullptr;
        }
        sender.api = api;
    }
    return &sender;
}

std::string SoloInstance::startTransfer(uint64_t bytes, double rateKbps, std::string* error,
                                        const test_support::StandInUser& user)
{
    Sender* sender = senderFor(user, error);
    if (!sender)
        return std::string();
    zx::velmorant::API& api = *sender->api;
    APIResponse response;
    // The cap belongs to the destination, which is made only on a user's first transfer. A
    // different rateKbps in a later call for the same user therefore has no effect.
    if (sender->destinationId.empty()) {
        const zx::velmorant::SendRate rate(rateKbps);
        if (!api.sendCreateDestination(mServer->address(), rateKbps > 0 ? &rate : nullptr, &mReceiverPort, nullptr,
                                       nullptr, nullptr, nullptr, &response)) {
            *error = "Failed to create destination: " + response.message;
            return std::string();
        }
        response.returnValue.get("destinationId", sender->destinationId);
    }
    // Only the latest manifest is kept, so alternating between two sizes makes a new one each
    // time.
    if (sender->manifestId.empty() || sender->manifestBytes != bytes) {
        auto mappings = std::make_shared<zx::velmorant::FileDestMapping>();
        FileSrcData source;
        source.src = RemotePath("/data/veltest.tmp");
        source.flags = FileSrcData::File;
        source.size = bytes;
        (*mappings)[RemotePath("/data/received.bin")] = source;
        const zx::velmorant::CopyLinksFlags links = 1;
        if (!api.sendCreateManifest(mappings, &links, &response)) {
            *error = "Failed to create manifest: " + response.message;
            return std::string();
        }
        response.returnValue.get("manifestId", sender->manifestId);
        sender->manifestBytes = bytes;
    }
    const std::string urgency = "medium";
    const uint32_t flags = 2;
    const std::map<std::string, std::string> userData = {{"name", "test transfer"}};
    if (!api.sendCreateTransfer(sender->destinationId, sender->manifestId, nullptr, &urgency, &flags, nullptr,
                                &user.name, nullptr, &user.password, nullptr, nullptr, &userData, &response)) {
        *error = response.message;
        return std::string();
    }
    std::string transferId;
    response.returnValue.get("transferId", transferId);
    return transferId;
}

bool SoloInstance::suspend(const std::string& transferId)
{
    uint64_t requestId = 0;
    APIResponse response;
    // The first call fills requestId, which the second needs, so the result is asked for only if
    // the request was sent.
    return mApi->sendSuspendTransferAsync(transferId, requestId) && mApi->getRequestResult(requestId, &response);
}

bool SoloInstance::logged(const std::string& command) const
{
    // The closing "from" keeps a command from matching a longer one that begins with the same
    // name.
    return mServer->logText().find("Command " + command + " from") != std::string::npos;
}

} // namespace monitor_test
