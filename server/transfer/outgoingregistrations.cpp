#include "server/transfer/outgoingregistrations.h"

#include "server/serverstate.h"
#include "server/transfer/datachannel.h"

#include "arch/JsonWriter.h"
#include "arch/Logger.h"

namespace {

// Dialled connections open at once, at most; a sender asking for more waits for its dials to fail.
constexpr size_t kMaxDials = 64;
constexpr int kDialTimeoutMs = 30000;

} // namespace

OutgoingRegistrations::OutgoingRegistrations(ServerState& server, ReceiveContext context)
    : mServer(server), mContext(std::move(context))
{
}

OutgoingRegistrations::~OutgoingRegistrations()
{
    stop();
}

void OutgoingRegistrations::start()
{
    for (const std::string& address : mServer.config().snapshot().registrations)
        add(address);
}

void OutgoingRegistrations::add(const std::string& address)
{
    reap();
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStopping || mKeepers.count(address))
        return;
    auto keeper = std::make_unique<RegistrationKeeper>(
        mServer, address, [this](const zx::NetAddress& sender, uint16_t port, const std::string& id, const std::string& key) {
            dialOut(sender, port, id, key);
        });
    keeper->start();
    mKeepers[address] = std::move(keeper);
}

void OutgoingRegistrations::remove(const std::string& address)
{
    reap();
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mKeepers.find(address);
    if (found == mKeepers.end())
        return;
    found->second->requestStop(true);
    mRetiring.push_back(std::move(found->second));
    mKeepers.erase(found);
}

bool OutgoingRegistrations::registered(const std::string& address) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mKeepers.find(address);
    return found != mKeepers.end() && found->second->registered();
}

void OutgoingRegistrations::dialOut(const zx::NetAddress& sender, uint16_t port, const std::string& dialId,
                                    const std::string& senderKey)
{
    reap();
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStopping || mDials.size() >= kMaxDials) {
        LOG_WARNING("Not dialling %s: %s", sender.hostText().c_str(), mStopping ? "stopping" : "too many connections");
        return;
    }
    auto dial = std::make_shared<DialOut>();
    dial->channel = std::make_shared<DataChannel>();
    if (const uint32_t bytes = mServer.options().dataBufferBytes)
        dial->channel->setRequestedBuffer(static_cast<int>(bytes));
    DialOut* raw = dial.get();
    dial->thread = std::thread([this, raw, sender, port, dialId, senderKey] {
        serveDial(*raw, sender, port, dialId, senderKey);
        raw->channel->close();
        raw->done = true;
    });
    mDials.push_back(std::move(dial));
}

void OutgoingRegistrations::serveDial(DialOut& dial, const zx::NetAddress& sender, uint16_t port,
                                      const std::string& dialId, const std::string& senderKey)
{
    // Only the server of the registration is dialled, and its data port must show the same key.
    std::string error;
    if (!dial.channel->connect(mServer.resolver(), sender.hostText(), port, kDialTimeoutMs, &error, senderKey)) {
        LOG_WARNING("Reverse dial to %s failed: %s", sender.hostText().c_str(), error.c_str());
        return;
    }
    JsonWriter writer;
    writer.StartObject();
    writer.Key("type");
    writer.String("dial");
    writer.Key("dialId");
    writer.String(dialId);
    writer.EndObject();
    if (dial.channel->sendMessage(writer.getString()))
        runReceiveSession(*dial.channel, mContext);
}

void OutgoingRegistrations::reap()
{
    std::list<std::unique_ptr<RegistrationKeeper>> keepers;
    std::list<std::shared_ptr<DialOut>> dials;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mRetiring.begin(); it != mRetiring.end();) {
            if ((*it)->finished()) {
                keepers.push_back(std::move(*it));
                it = mRetiring.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = mDials.begin(); it != mDials.end();) {
            if ((*it)->done) {
                dials.push_back(std::move(*it));
                it = mDials.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& keeper : keepers)
        keeper->join();
    for (const auto& dial : dials)
        dial->thread.join();
}

void OutgoingRegistrations::stop()
{
    std::list<std::unique_ptr<RegistrationKeeper>> keepers;
    std::list<std::shared_ptr<DialOut>> dials;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        for (auto& [address, keeper] : mKeepers)
            keepers.push_back(std::move(keeper));
        mKeepers.clear();
        keepers.splice(keepers.end(), mRetiring);
        dials.swap(mDials);
    }
    for (const auto& keeper : keepers)
        keeper->requestStop(false);
    for (const auto& dial : dials)
        dial->channel->shutdown();
    for (const auto& keeper : keepers)
        keeper->join();
    for (const auto& dial : dials)
        dial->thread.join();
}
