#pragma once

#include <QString>
#include <QtGlobal>

// The web part of a download link: the sending server's web download service and the web link
// minted on it.
struct WebShareInfo {
    QString webShareUrl;       // the server's "serverWebShareUrl"; empty when it has none
    bool containsS3Files = false;
    quint64 webShareWarnSize = 0; // bytes; 0 = no warning size
    QString webLinkId;         // empty when none was minted
};
