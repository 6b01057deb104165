#pragma once

#include <QString>
#include <QUrl>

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

// True for a valid "velmorant" URL of the given action. Check 0 also wants a valid token,
// check 1 wants no query at all; other values check nothing more.
bool isLinkUrl(const QUrl& url, LinkAction action, int check);
