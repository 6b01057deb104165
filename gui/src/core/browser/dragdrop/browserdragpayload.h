#pragma once

#include "core/values/filesdata.h"

#include <QList>
#include <QString>
#include <QStringList>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;

// The one drag format of the file browser: for each dragged row a list of eight texts (full
// path, path below the browser root, type, feature, size, mtime, mtimeus, access), written as
// base64 text of a QDataStream holding a QList<QStringList>.
//
// It travels under a private MIME type, never as plain text: text dropped from another program
// must not turn into a transfer request, so drop targets read only this format, and only from
// drags that began in this program.
namespace BrowserDragPayload {

inline constexpr char kMimeType[] = "application/x-velmorant-browser-rows";

// Bigger payloads are refused unread (a million rows is about 200 MB of text).
inline constexpr qsizetype kMaxTextBytes = 64 * 1024 * 1024;

QString encode(const QList<QStringList>& rows);
// Empty for text that does not decode, holds trailing garbage or exceeds the bound.
QList<QStringList> decode(const QString& text);

// New mime data carrying the rows; null for no rows.
QMimeData* toMimeData(const QList<QStringList>& rows);
bool hasPayload(const QMimeData* mime);
QList<QStringList> fromMimeData(const QMimeData* mime);

// A drag that began in one of this program's own widgets. Drags from other programs have no
// source; their rows are never taken.
bool isOwnDrag(const QDropEvent* event);

// The drag-enter rule of the drop zones (breadcrumb bar, padding under the tree): accept the
// proposed action for our own payload from our own views; leave anything else ignored.
void acceptDragEnter(QDragEnterEvent* event);

// Items from payload rows. Rows with fewer than minTexts texts are skipped (7 reads mtimeus,
// 6 leaves it unset). With a non-empty folder an item is listed as folder/<name of text 1>.
// A row whose name could place it outside that folder ("", ".", "..", a root) is skipped.
QList<FilesData> toFilesData(const QList<QStringList>& rows, const boost::filesystem::path& folder,
                             int minTexts = 7);

} // namespace BrowserDragPayload
