#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>

// The action of an application link, taken from its path.
enum class LinkAction : int {
    Connect = 0,  // "/connect"
    Download = 1, // "/download"
    Open = 2,     // "/open"
    Unknown = 3,  // any other path, the empty one included
};

LinkAction linkAction(const QUrl& url);

// The value of the query item "token", or an empty text.
QString linkToken(const QUrl& url);

// True when the query is exactly one item "token" whose value has the token form.
bool hasValidLinkToken(const QUrl& url);

// True when the text of a link spells the application's scheme exactly ("velmorant:"). QUrl
// lower-cases the scheme it parses, so this is checked on the text before parsing.
bool hasExactLinkScheme(const QString& text);

// True for a valid "velmorant" URL of the given action. Check 0 also wants a valid token,
// check 1 wants no query at all; other values check nothing more.
bool isLinkUrl(const QUrl& url, LinkAction action, int check);

// A link of the given action: the authority (user, host and port, parsed tolerantly), the
// default port when the authority has none, no port for 8886 or 0, the token as the one query
// item when given, and the user name and password when given.
QUrl makeLinkUrl(LinkAction action, const QString& authority, uint16_t defaultPort, const QString& token,
                 const QString& userName, const QString& password);

// The URL as text for messages, the status line and the log: without its password, and with the
// values of secret query items (the token among them) hidden.
QString shownUrlText(const QUrl& url);
