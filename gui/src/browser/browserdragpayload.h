#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The one drag format of the file browser: the base64 text of a QDataStream (default version)
// holding a QList<QStringList>, eight strings per row: path, relative path, type, feature, size,
// mtime, mtimeus, access.
namespace BrowserDragPayload {

QString encode(const QList<QStringList>& rows);
// The rows of a payload; empty for text that does not decode.
QList<QStringList> decode(const QString& text);

} // namespace BrowserDragPayload
