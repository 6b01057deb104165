/*
 * Queues the commands of one server connection and sends them from the request's own thread. The
 * public methods pack their arguments into a Command and append it to mCommands; request() takes
 * the whole queue, hands each entry to run(), and then waits until more arrive or an interruption
 * is requested. mMutex guards the queue alone and is not held during a server call, so adding a
 * command never waits for the network. A command that throws goes back to the front of the queue
 * once, while a transport push also reads the destination and may ask the receiving server before
 * it changes anything.
 */
#include "core/monitor/transfercommandrequest.h"

#include "apiclient/APIError.h"
#include "arch/Logger.h"
#include "core/monitor/transferstatus.h"

#include <QCoreApplication>

using zx::velmorant::API;
using zx::velmorant::APIResponse;

namespace {

QString trCommand(const char* text)
{
    // The context is a fixed string that translations must be filed under; without a match
    // translate() returns the source text. Callers fill %1, %2 and %3 after the lookup, so a
    // translation has to keep those markers.
    return QCoreApplication::translate("TransferCommandRequest", text);
}

} // namespace

TransferCommandRequest::TransferCommandRequest(const std::string& host, uint16_t port,
                                               const LoginCredentials& credentials, const std::string& identity,
                                               zx::velmorant::CertificateCheck check)
    : AsyncAPIRequest("transfer command", host, port, credentials, identity, check)
{
    mRepeat = true;
    mPaced = false;
    mRetries = -1;
    // Notes handed over through mToOwner are told before completed() is.
    connect(this, &AsyncAPIRequest::completed, this, [this] { mToOwner.runPending(); }, Qt::DirectConnection);
}

// The object has to be released through AsyncAPIRequest::Deleter, which std::make_shared could not
// carry, hence the explicit new.
std::shared_ptr<TransferCommandRequest> makeTransferCommandRequest(const std::string& host, uint16_t port,
                                                                   const LoginCredentials& credentials,
                                                                   const std::string& identity,
                                                                   zx::velmorant::CertificateCheck check)
{
    return std::shared_ptr<TransferCommandRequest>(new TransferCommandRequest(host, port, credentials, identity, check),
                                                   AsyncAPIRequest::Deleter());
}

// Every public command method ends here. The notification ends the wait at the end of request().
// wake() runs with mMutex held, and std::mutex is not recursive, so nothing it calls on this
// thread may come back to a method that locks it.
void TransferCommandRequest::enqueue(Command command)
{
    std::unique_lock<std::mutex> locker(mMutex);
    mCommands.push_back(std::move(command));
    mCondition.notify_all();
    wake();
}

void TransferCommandRequest::suspendTransfer(const std::string& transferId)
{
    enqueue({SendSuspend, transferId});
}

void TransferCommandRequest::resumeTransfer(const std::string& transferId)
{
    enqueue({SendResume, transferId});
}

void TransferCommandRequest::deleteTransfer(const std::string& transferId)
{
    enqueue({SendDelete, transferId});
}

void TransferCommandRequest::failTransfer(const std::string& transferId)
{
    enqueue({SendFail, transferId});
}

void TransferCommandRequest::setSendRateMax(const std::string& transferId, double sendRateMax)
{
    // Fields not named here keep their defaults, so retried starts false and the command has its
    // second try still ahead.
    Command command{SendRateMax, transferId};
    command.sendRateMax = sendRateMax;
    enqueue(std::move(command));
}

void TransferCommandRequest::setUrgency(const std::string& transferId, const std::string& urgency)
{
    Command command{SendUrgency, transferId};
    command.urgency = urgency;
    enqueue(std::move(command));
}

void TransferCommandRequest::pushTransport(const std::string& destinationId, const TransportPush& push)
{
    Command command{TransportPushCommand, destinationId};
    // The whole push is copied into the command, so the worker thread does not depend on the
    // caller's object staying alive.
    command.push = push;
    enqueue(std::move(command));
}

void TransferCommandRequest::deleteRecvTransfer(const std::string& transferId)
{
    enqueue({RecvDelete, transferId});
}

void TransferCommandRequest::suspendRecvTransfer(const std::string& transferId)
{
    enqueue({RecvSuspend, transferId});
}

void TransferCommandRequest::resumeRecvTransfer(const std::string& transferId)
{
    enqueue({RecvResume, transferId});
}

void TransferCommandRequest::stop()
{
    AsyncAPIRequest::stop();
    // request() holds mMutex from checking its wait condition until it sleeps. Taking the mutex
    // here keeps the notification from falling between the two, where it would be lost and the
    // thread would sleep on.
    std::unique_lock<std::mutex> locker(mMutex);
    mCondition.notify_all();
}

// Returns a copy. Commands of a batch being run are absent from it, and show up again only if
// request() puts them back.
std::vector<TransferCommandRequest::Command> TransferCommandRequest::queuedCommands()
{
    std::unique_lock<std::mutex> locker(mMutex);
    return mCommands;
}

// Commands given meanwhile stay behind the ones put back.
void TransferCommandRequest::requeueFront(std::vector<Command> commands)
{
    std::unique_lock<std::mutex> locker(mMutex);
    // With B and C put back while D was waiting, the queue becomes B, C, D. The moved-from entries
    // left in mCommands are discarded by the assignment below.
    commands.insert(commands.end(), std::make_move_iterator(mCommands.begin()),
                    std::make_move_iterator(mCommands.end()));
    mCommands = std::move(commands);
}

void TransferCommandRequest::request(API& api)
{
    std::vector<Command> taken;
    {
        std::unique_lock<std::mutex> locker(mMutex);
        // Swapping with an empty vector takes the whole batch at once and keeps the lock short;
        // commands added from now on wait for the next call.
        taken.swap(mCommands);
    }
    for (size_t i = 0; i < taken.size(); ++i) {
        // Checked before each command, so an interruption leaves the current one and all later
        // ones in the queue, where queuedCommands() can still find them.
        if (isInterruptionRequested()) {
            requeueFront({taken.begin() + long(i), taken.end()});
            return;
        }
        try {
            run(api, taken[i]);
        } catch (...) {
            // A lost connection must not lose an announced command: the failed one is tried once
            // more after the reconnection, and the untried ones keep their place.
            std::vector<Command> rest;
            // If B of A, B, C throws, the queue becomes B (marked retried), C, then newer
            // commands. If B throws again it is dropped and C moves to the front, so one failing
            // command cannot block the rest forever.
            if (!taken[i].retried) {
                rest.push_back(taken[i]);
                rest.back().retried = true;
            }
            rest.insert(rest.end(), taken.begin() + long(i) + 1, taken.end());
            requeueFront(std::move(rest));
            throw;
        }
    }
    std::unique_lock<std::mutex> locker(mMutex);
    // The loop rechecks the queue because a condition variable may wake without cause. New
    // commands are not run here but by the next call.
    while (mCommands.empty() && !isInterruptionRequested())
        mCondition.wait(locker);
}

// Only an exception makes request() try a command again; a call that merely returns false is not
// repeated.
void TransferCommandRequest::run(API& api, const Command& command)
{
    uint64_t requestId = 0;
    const std::string& id = command.transferId;
    switch (command.code) {
    case SendSuspend:
        api.sendSuspendTransferAsync(id, requestId);
        break;
    case SendResume:
        api.sendResumeTransferAsync(id, requestId);
        break;
    case SendDelete:
        api.sendDeleteTransfer(id);
        break;
    case SendFail: {
        const std::string message = cancellationMessage;
        api.sendFailTransfer(id, &message);
        break;
    }
    case SendRateMax:
        if (api.sendSetTransferSendRateMaxAsync(id, zx::velmorant::SendRate(command.sendRateMax), requestId))
            api.getRequestResult(requestId);
        break;
    case SendUrgency:
        if (api.sendSetTransferUrgencyAsync(id, command.urgency, requestId))
            api.getRequestResult(requestId);
        break;
    case TransportPushCommand:
        runTransportPush(api, id, command.push);
        break;
    case RecvDelete:
        api.recvDeleteTransfer(id);
        break;
    case RecvSuspend:
        api.recvSuspendTransferAsync(id, requestId);
        break;
    case RecvResume:
        api.recvResumeTransferAsync(id, requestId);
        break;
    default:
        break;
    }
}

// Opens a separate connection to the address in the push. Returns 0 when no port was learned,
// including when the connection fails: the exception is caught here, so an unreachable receiver
// does not make request() repeat the push.
uint16_t TransferCommandRequest::askTcpDataPort(const TransportPush& push)
{
    uint16_t tcpDataPort = 0;
    try {
        const zx::velmorant::SharedApi peer = zx::velmorant::makeSharedApi();
        peer->connect(push.address, push.port, 20, push.identity, push.check);
        APIResponse info;
        if (peer->getServerInfo(&info)) {
            if (const qv::JsonNode* receiver = info.returnValue.childByKey("receiver"))
                receiver->get("tcpDataPort", tcpDataPort);
        }
        peer->disconnect();
    } catch (const std::exception& error) {
        LOG_WARNING("Could not ask %s:%u for its TCP data port: %s", push.address.c_str(), unsigned(push.port),
                    error.what());
    }
    return tcpDataPort;
}

void TransferCommandRequest::runTransportPush(API& api, const std::string& destinationId, const TransportPush& push)
{
    std::string transport = push.transport.empty() ? "udp" : push.transport;
    // A server at API 45 accepts a push of "udp" but is skipped for "tcp". An apiVersion left at 0
    // skips both.
    const int32_t required = transport == "tcp" ? 46 : 45;
    if (push.apiVersion < required) {
        LOG_INFO("The sending server speaks API %d, which predates transport '%s'; leaving its destination default "
                 "alone.",
                 int(push.apiVersion), transport.c_str());
        return;
    }
    APIResponse destination;
    if (!api.sendGetDestination(destinationId, &destination)) {
        LOG_WARNING("Could not read destination %s to apply transport '%s': %s", destinationId.c_str(),
                    transport.c_str(), destination.message.c_str());
        return;
    }
    std::string current;
    if (const qv::JsonNode* defaults = destination.returnValue.childByKey("transferDefaults"))
        defaults->get("transport", current);
    if (transport == "tcp") {
        uint16_t destinationPort = 0;
        destination.returnValue.get("destinationPort", destinationPort);
        const uint16_t tcpDataPort = askTcpDataPort(push);
        // The push keeps "tcp" only if the receiver's TCP data port is known and equals the
        // destination's port. With 5000 against 6000 the second note is sent, with 0 the first.
        if (tcpDataPort == 0 || tcpDataPort != destinationPort) {
            const QString note = tcpDataPort == 0
                ? trCommand("\"%1\" has no TCP data plane, so its transfers stay on QUIC rather than the TCP transport "
                            "just set on that location. The receiving server needs to be started with --recv-tcp-port "
                            "(or --recv-tcp-shared-port).")
                      .arg(push.locationName)
                : trCommand("\"%1\" listens for TCP transfers on port %2 but receives on port %3, and a sender can "
                            "only dial one number, so its transfers stay on QUIC rather than the TCP transport just "
                            "set on that location. Set --recv-tcp-port to %3 on that server.")
                      .arg(push.locationName)
                      .arg(tcpDataPort)
                      .arg(destinationPort);
            LOG_WARNING("%s", note.toUtf8().constData());
            mToOwner.emitSignal(this, &TransferCommandRequest::transportPushNote, note);
            // No return here: the checks below still decide whether "udp" must be written, so a
            // destination currently on "tcp" is moved off it.
            transport = "udp";
        }
    }
    if (transport == current)
        return;
    // These current values are left alone when "udp" is wanted: "auto" causes no update, while
    // "tcp" is overwritten.
    if (transport == "udp" && (current.empty() || current == "auto" || current == "bbr"))
        return;
    APIResponse update;
    if (!api.sendUpdateTransferDefaults(destinationId, &transport, &update)) {
        const QString note = trCommand("Could not set transport '%1' on \"%2\": %3")
                                 .arg(QString::fromStdString(transport), push.locationName,
                                      QString::fromStdString(update.message));
        LOG_WARNING("%s", note.toUtf8().constData());
        mToOwner.emitSignal(this, &TransferCommandRequest::transportPushNote, note);
    }
}
