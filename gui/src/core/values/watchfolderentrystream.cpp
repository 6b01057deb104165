/*
 * Writes and reads entries as a fixed sequence of fields without names or lengths, so both
 * operators must keep exactly the same order. The record version travels in the place of
 * localApiVersion, and readTail uses it to decide which fields follow the common part. Histories
 * go out only as hashes and are dropped on reading. Neither operator sets the stream version; the
 * caller does that beforehand.
 */
#include "core/values/watchfolderentrystream.h"

#include <QStringList>

namespace {

// The record layout marker written by this build: the newest layout, with version and urgency.
constexpr qint32 kRecordVersion = 47;
// Records from 42 to 46 carry the version, an urgency word and a value no longer used.
constexpr qint32 kFirstUrgencyRecord = 42;

// The suspended files and transferFilesIndividually are not part of the record, so they come back
// as defaults.
void writeRecord(QDataStream& stream, const WatchFolderEntry& entry)
{
    stream << entry.watchLocationId << entry.localLocationId << entry.watchUid << entry.localUid
           << entry.watchUserId << entry.localUserId << qint32(entry.watchApiVersion) << kRecordVersion
           << entry.watchUserName << entry.localUserName << entry.watchFolder << entry.localFolder
           << entry.includePattern << entry.excludePattern << entry.description
           << hashedHistory(entry.watchSentHistory) << hashedHistory(entry.localSentHistory)
           << entry.watchFolderSnapshot << entry.localFolderSnapshot << entry.createTime
           << qint32(entry.direction) << quint32(entry.duration) << quint32(entry.interval) << entry.durationStr
           << entry.intervalStr << entry.enabled << entry.ignoreSentFiles << entry.propagateSrcDeletion
           << quint32(entry.watchFolderVersion) << entry.urgency;
}

// Must run after the common fields, as it takes the version from localApiVersion. A version 44
// record with "high" keeps that word and ends up marked 47; a version 41 record has no tail and
// keeps the defaults, version 1 and "medium".
void readTail(QDataStream& stream, WatchFolderEntry& entry)
{
    const qint32 version = entry.localApiVersion;
    if (version >= kRecordVersion) {
        stream >> entry.watchFolderVersion >> entry.urgency;
        if (entry.urgency.isEmpty())
            entry.urgency = QStringLiteral("medium");
        return;
    }
    entry.localApiVersion = kRecordVersion;
    if (version < kFirstUrgencyRecord)
        return;
    QString urgency;
    quint64 unused = 0;
    // The unused value is still read, or the next record would start eight bytes too early.
    stream >> entry.watchFolderVersion >> urgency >> unused;
    static const QStringList kKeptWords = {QStringLiteral("high"), QStringLiteral("low"), QStringLiteral("idle")};
    entry.urgency = kKeptWords.contains(urgency) ? urgency : QStringLiteral("medium");
}

} // namespace

QHash<quint64, quint64> hashedHistory(const WatchFolderEntry::FileTimes& history)
{
    QHash<quint64, quint64> hashed;
    for (auto it = history.constBegin(); it != history.constEnd(); ++it)
        hashed.insert(watchFolderHash(it.key().toUtf8()), it.value());
    return hashed;
}

QDataStream& operator<<(QDataStream& stream, const WatchFolderEntryPtr& entry)
{
    // A null entry is written as a blank record, which reads back as a default entry, not as null.
    if (entry)
        writeRecord(stream, *entry);
    else
        writeRecord(stream, WatchFolderEntry());
    return stream;
}

QDataStream& operator>>(QDataStream& stream, WatchFolderEntryPtr& entry)
{
    auto read = std::make_shared<WatchFolderEntry>();
    stream >> read->watchLocationId >> read->localLocationId >> read->watchUid >> read->localUid
        >> read->watchUserId >> read->localUserId >> read->watchApiVersion >> read->localApiVersion
        >> read->watchUserName >> read->localUserName >> read->watchFolder >> read->localFolder
        >> read->includePattern >> read->excludePattern >> read->description;
    // The histories were stored hashed; the paths cannot be recovered, so they start empty.
    QHash<quint64, quint64> hashed;
    // Both tables have to be consumed to reach the snapshots behind them.
    stream >> hashed >> hashed;
    stream >> read->watchFolderSnapshot >> read->localFolderSnapshot >> read->createTime >> read->direction
        >> read->duration >> read->interval >> read->durationStr >> read->intervalStr >> read->enabled
        >> read->ignoreSentFiles >> read->propagateSrcDeletion;
    readTail(stream, *read);
    // A record cut short sets the stream's status, so a half-filled entry is dropped here.
    entry = stream.status() == QDataStream::Ok ? std::move(read) : nullptr;
    return stream;
}
