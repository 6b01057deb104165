/*
 * Prepares text for a console with two regular expression rewrites and one formatter, none of
 * which keeps state or calls another.
 */
#include "core/diagnostics/consoletext.h"

#include <QRegularExpression>

namespace ConsoleText {

QString quoteBareKeys(const QString& line)
{
    // The key's first character may not be a quote, so {host:"a", "port":22} becomes {"host":"a",
    // "port":22} with the second key untouched.
    static const QRegularExpression bareKey(QStringLiteral(R"re(([\s,{])([^\s"{,]\w+):)re"));
    QString quoted = line;
    return quoted.replace(bareKey, QStringLiteral(R"re(\1"\2":)re"));
}

QString maskSecrets(const QString& text)
{
    // An escaped character is consumed as a pair, so the quote inside "a\"b" does not end the
    // match early.
    static const QRegularExpression secret(
        QStringLiteral(R"re(("(?:password|secretKey|proxyPassword|sessionToken)"\s*:\s*)"(?:[^"\\]|\\.)*")re"));
    QString masked = text;
    return masked.replace(secret, QStringLiteral(R"re(\1"********")re"));
}

QString resultBlock(const QString& commandName, const QString& commandParams, bool result, const QString& message,
                    const QString& response)
{
    QString block = QStringLiteral("Command: %1\n").arg(commandName);
    block += QStringLiteral("Params: %1\n").arg(commandParams);
    block += QStringLiteral("Result: ") + (result ? QStringLiteral("pass") : QStringLiteral("fail"));
    block += QStringLiteral("\nMessage: %1\n").arg(message);
    block += QStringLiteral("\nResponse:\n %1").arg(response);
    return block;
}

} // namespace ConsoleText
