#pragma once

#include <QString>

// Texts of the connection console, free of widgets.
namespace ConsoleText {

// Puts double quotes round bare keys ("key:" after a blank, a comma or an opening brace, at
// least two characters) so that typed parameters become JSON members.
QString quoteBareKeys(const QString& line);

// Replaces the string values of "password", "secretKey", "proxyPassword" and "sessionToken"
// members with a mask, wherever they appear in a request or response text.
QString maskSecrets(const QString& text);

// The block printed for one result.
QString resultBlock(const QString& commandName, const QString& commandParams, bool result, const QString& message,
                    const QString& response);

} // namespace ConsoleText
