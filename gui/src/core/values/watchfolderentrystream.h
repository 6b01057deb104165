#pragma once

#include "core/values/watchfolderentry.h"

#include <QDataStream>
#include <QHash>

// The legacy record of an entry (the "WatchFolderV1" blobs): `<<` writes it, always with record
// version 47; `>>` reads versions below 42, 42 to 46 and 47 on, and yields null when the stream
// has failed. Include this header wherever the entry's meta-type is registered, so that the
// registration picks the operators up.
QDataStream& operator<<(QDataStream& stream, const WatchFolderEntryPtr& entry);
QDataStream& operator>>(QDataStream& stream, WatchFolderEntryPtr& entry);

// The stream version of the blobs, pinned so that every build reads and writes one format.
constexpr QDataStream::Version kWatchFolderStreamVersion = QDataStream::Qt_6_4;

// A history with each path replaced by watchFolderHash of its UTF-8 octets; on equal hashes the
// later path in the history's order wins.
QHash<quint64, quint64> hashedHistory(const WatchFolderEntry::FileTimes& history);
