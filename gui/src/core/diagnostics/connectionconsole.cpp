/*
 * Runs typed commands against one server from a background thread. addRequest() leaves a line in a
 * one-place slot and wakes the thread waiting in request(), which takes the line, expands its
 * alias and sends it with the lock released. The outcome goes back through mToOwner as
 * resultAvailable(), with secrets masked in the parameters and the returned JSON.
 */
#include "core/diagnostics/connectionconsole.h"

#include "apiclient/APIError.h"
#include "apiclient/APIResponse.h"
#include "apiclient/ApiRequest.h"
#include "arch/JsonWriter.h"
#include "core/diagnostics/consoletext.h"

#include <QThread>

namespace {

QMap<QString, QString> buildAliases()
{
    return {
        {QStringLiteral("i"), QStringLiteral("getServerInfo")},
        {QStringLiteral("r"), QStringLiteral("getRequestResult \"requestId\":")},
        {QStringLiteral("ds"), QStringLiteral("send.getDestinations")},
        {QStringLiteral("xs"), QStringLiteral("send.getTransfers")},
        {QStringLiteral("ms"), QStringLiteral("send.getManifests")},
        {QStringLiteral("d"), QStringLiteral("send.getDestination \"destinationId\":")},
        {QStringLiteral("x"), QStringLiteral("send.getTransfer \"transferId\":")},
        {QStringLiteral("m"), QStringLiteral("send.getManifest \"manifestId\":")},
    };
}

QString indentedJson(const qv::JsonNode& node)
{
    // A reply without a return value is shown as empty text.
    if (node.kind() == qv::JsonNode::Undefined)
        return {};
    JsonWriter writer;
    writer.writeNode(node);
    return QString::fromUtf8(writer.getString());
}

} // namespace

const QMap<QString, QString>& consoleAliases()
{
    // Built on the first call and shared afterwards; the worker thread reads it too, through
    // expandAlias().
    static const QMap<QString, QString> aliases = buildAliases();
    return aliases;
}

// The identity decides the check: an empty one skips the certificate check, any other is verified.
ConnectionConsole::ConnectionConsole(std::string host, int port, const LoginCredentials& credentials,
                                     std::string identity)
    : AsyncAPIRequest("connection console", std::move(host), static_cast<uint16_t>(port), credentials, identity,
                      identity.empty() ? zx::velmorant::CertificateCheck::Skip : zx::velmorant::CertificateCheck::Verify)
{
    // A call of request() sends at most one command, so the console needs the call repeated.
    mRepeat = true;
    mPaced = false;
    // Results handed over through mToOwner are told before the console's end.
    connect(this, &AsyncAPIRequest::completed, this, [this] { mToOwner.runPending(); }, Qt::DirectConnection);
}

std::shared_ptr<ConnectionConsole> makeConnectionConsole(std::string host, int port,
                                                         const LoginCredentials& credentials, std::string identity)
{
    // std::make_shared cannot take a deleter, and this object has to end through
    // AsyncAPIRequest::Deleter.
    return std::shared_ptr<ConnectionConsole>(
        new ConnectionConsole(std::move(host), port, credentials, std::move(identity)), AsyncAPIRequest::Deleter());
}

void ConnectionConsole::addRequest(const std::string& path)
{
    std::unique_lock<std::mutex> locker(mConsoleMutex);
    // A second line typed before the first is taken replaces it, and only the second is sent.
    mPending = path;
    emit requestAdded();
    mConsoleCondition.notify_all();
}

void ConnectionConsole::stop()
{
    AsyncAPIRequest::stop();
    // Taking the lock keeps this wake from falling between the waiting thread's check of its
    // condition and its wait, where it would be lost.
    std::unique_lock<std::mutex> locker(mConsoleMutex);
    mConsoleCondition.notify_all();
}

QString ConnectionConsole::expandAlias(const QString& line)
{
    // A line that starts with a space has an empty first word, matches no alias and is returned
    // unchanged.
    const QString word = line.section(QLatin1Char(' '), 0, 0);
    const auto alias = consoleAliases().constFind(word);
    if (alias == consoleAliases().constEnd())
        return line;
    // "x 12" becomes send.getTransfer "transferId":12, which send() then splits again at its first
    // space.
    return alias.value() + line.section(QLatin1Char(' '), 1);
}

void ConnectionConsole::request(zx::velmorant::API& api)
{
    // Without a login the base reconnects; a command typed meanwhile stays pending for it.
    if (!isAuthorized())
        return;
    std::string command;
    {
        std::unique_lock<std::mutex> locker(mConsoleMutex);
        // The loop checks again after each wake, since a condition variable may also wake without
        // a notification.
        while (mPending.empty() && !QThread::currentThread()->isInterruptionRequested())
            mConsoleCondition.wait(locker);
        if (QThread::currentThread()->isInterruptionRequested())
            return;
        // The swap with an empty string empties the slot as it takes the command, so a command is
        // sent once. The lock ends with this block, and addRequest() need not wait for the server.
        command.swap(mPending);
    }
    send(api, expandAlias(QString::fromStdString(command)));
}

void ConnectionConsole::send(zx::velmorant::API& api, const QString& line)
{
    const QString name = line.section(QLatin1Char(' '), 0, 0);
    const QString params = line.section(QLatin1Char(' '), 1);
    // Only the copy for display is masked; the server gets the parameters as typed.
    const QString shownParams = ConsoleText::maskSecrets(params);
    try {
        zx::velmorant::APIResponse response;
        const bool success = api.call(zx::velmorant::buildRawRequest(name.toStdString(), params.toStdString()), &response);
        const QString message = QString::fromStdString(response.message);
        // A refused command has no response text, just the server's message.
        const QString text = success ? ConsoleText::maskSecrets(indentedJson(response.returnValue)) : QString();
        mToOwner.emitSignal(this, &ConnectionConsole::resultAvailable, name, shownParams, success, message, text);
    } catch (const zx::velmorant::APIError& error) {
        mToOwner.emitSignal(this, &ConnectionConsole::resultAvailable, name, shownParams, false,
                            QString::fromUtf8(error.what()), QString());
    }
}
