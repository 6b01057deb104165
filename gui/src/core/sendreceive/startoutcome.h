#pragma once

#include "core/sendreceive/starttransferrequest.h"
#include "core/values/filesdata.h"
#include "core/values/statusmessage.h"

#include <boost/filesystem/path.hpp>

#include <QList>
#include <QString>

#include <map>
#include <string>

// What the send and receive page tells the user about a start, and the small decisions of a
// drop, kept apart from the page so each can be checked on its own.

struct StartReport {
    enum Level { Message = 0, Warning = 1, Error = 2 };
    Level level = Message;
    StatusMessage message;
};

// Shift always previews; otherwise Ctrl skips the preview; otherwise the page's setting decides.
bool wantsPreview(Qt::KeyboardModifiers modifiers, bool startImmediately);

// The "name" and "description" of a drop's transfer; empty for an empty list.
std::map<std::string, QString> dropUserData(const QList<FilesData>& items, const QString& sendName,
                                            const boost::filesystem::path& destinationFolder,
                                            const QString& recvName);

// The reports of a start that created its transfer, in the order they are shown: the start
// (a message, or a warning about socket buffers), a file of a one-per-file start that got no
// transfer, and the transport notice.
QList<StartReport> startedReports(const StartTransferRequest& request, const QString& name,
                                  const std::string& transferId);

// The error of a failed start, linked to the Location it points at when that one can be edited.
StartReport failedReport(const StartTransferRequest& request, int code, const QString& name);

// linkText with "<action>:{id}" ("editLocation" opens the editor, "pairLocation" pairs again),
// when the Location is known and not temporary; the message unchanged otherwise.
void linkToLocation(StatusMessage& message, const Location::ID& id, const QString& linkText,
                    const QString& action = QStringLiteral("editLocation"));
