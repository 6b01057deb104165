#pragma once

#include "core/links/webshareinfo.h"

#include <QString>
#include <QtGlobal>

// The ready-to-send messages around shared links, as rich text and plain text. Every value placed
// into the rich text is escaped, and only web (http, https) and application ("velmorant")
// addresses become links: server and user texts reach the clipboard and e-mail.

// Where someone without the app gets it.
QString appInstallPageUrl();

bool isWebLinkUrl(const QString& url);
bool isAppLinkUrl(const QString& url);

// A link to url showing url, or url as plain text when it is neither a web nor an app address.
QString linkAnchor(const QString& url);

// The web part with a web-share address that is no web address dropped.
WebShareInfo acceptedWebShare(const WebShareInfo& web);
// The web-share address without trailing "/", then "/l/" and the web link id; empty without both.
QString webLinkOf(const WebShareInfo& web);
// Web downloads are offered when there is a web-share address and no file is in cloud storage.
bool webLinkAvailable(const WebShareInfo& web);
// The web link, or the web-share address when no link was minted.
QString webFieldText(const WebShareInfo& web);
QString webLinkNote(const WebShareInfo& web, bool html);
QString appLinkNote(bool webAvailable, bool html);

// Expiry in microseconds since the epoch as a local date and time.
QString linkExpiryText(quint64 expiryTime);

struct DownloadLinkMessageData {
    QString appLink;
    QString userName;
    QString description;
    quint64 totalFiles = 0;
    quint64 totalSize = 0;
    quint64 expiryTime = 0; // microseconds since the epoch, 0 = none
    bool passwordRequired = false;
    WebShareInfo web;
};

struct DownloadLinkMessage {
    QString html;        // the whole message
    QString plainText;   // the same as plain text
    QString displayHtml; // the message without its two links, which the dialog shows apart
};

DownloadLinkMessage buildDownloadLinkMessage(const DownloadLinkMessageData& data);

// The message of a shared folder (rich text only).
QString buildUploadLinkMessage(const QString& link, const QString& userName, const QString& description,
                               quint64 expiryTime, bool passwordRequired);
