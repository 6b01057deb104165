/*
 * Builds watch-folder entries and turns them into the forms in which they are compared, stored or
 * listed. Identity is a hash over the names of both sides, and expiry is worked out on demand from
 * createTime and duration, so no expired flag has to be kept up to date. storedCopy and
 * toVariantMap each go through the same 33 stored fields by hand: a new stored field has to be
 * added to both, or it is missing from one form. Timers and run-time state stay out of both.
 */
#include "core/values/watchfolderentry.h"

#include <QTimer>

namespace {

// The Local Location's fixed id: the connected folder is on this machine's embedded server.
const QUuid kLocalLocationId = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));

} // namespace

// Empty input gives the starting value itself. The multiplication wraps modulo 2^64, which the
// algorithm relies on.
uint64_t watchFolderHash(const QByteArray& octets)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (char octet : octets) {
        // An octet 0x41 goes in unchanged, but 0xc3 is widened to 0xffffffffffffffc3 and so flips
        // the upper 56 bits too. The cast through signed char gives this even where plain char is
        // unsigned; without it, non-ASCII paths would hash differently there.
        hash ^= static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(octet)));
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// The timer belongs to the constructing thread and is neither connected nor started here;
// retryTimer stays null.
WatchFolderEntry::WatchFolderEntry()
    : localLocationId(kLocalLocationId)
    , syncTimer(new QTimer)
{
}

// Leaves both timer pointers null, so syncTimer must not be dereferenced on such an entry.
WatchFolderEntry::WatchFolderEntry(WithoutTimers)
    : localLocationId(kLocalLocationId)
{
}

uint64_t WatchFolderEntry::identityHash() const
{
    // The braces and the order of the five parts belong to the hashed text: changing either would
    // change the identities of existing entries. localLocationId takes no part.
    const QString identity = watchLocationId.toString(QUuid::WithBraces) + watchUserName + watchFolder +
                             localUserName + localFolder;
    return watchFolderHash(identity.toUtf8());
}

bool WatchFolderEntry::isExpired() const
{
    return isExpiredAt(QDateTime::currentDateTimeUtc());
}

// The end itself counts as expired: created at 12:00:00 with a duration of 3600, an entry is live
// at 12:59:59 and expired at 13:00:00.
bool WatchFolderEntry::isExpiredAt(const QDateTime& nowUtc) const
{
    if (duration == 0)
        return false;
    // In 64 bits: a duration above 49.7 days overflows 32-bit milliseconds.
    return createTime.addMSecs(static_cast<qint64>(duration) * 1000) <= nowUtc;
}

std::shared_ptr<WatchFolderEntry> WatchFolderEntry::storedCopy() const
{
    // The atomics and timer pointers rule out a plain copy, hence the assignments one by one. What
    // is not assigned keeps its default, such as busy false and pendingLegs 0. No lock is taken,
    // so nothing may write the stored fields meanwhile.
    auto copy = std::make_shared<WatchFolderEntry>(WithoutTimers{});
    copy->watchLocationId = watchLocationId;
    copy->localLocationId = localLocationId;
    copy->watchUid = watchUid;
    copy->localUid = localUid;
    copy->watchUserId = watchUserId;
    copy->localUserId = localUserId;
    copy->watchApiVersion = watchApiVersion;
    copy->localApiVersion = localApiVersion;
    copy->watchUserName = watchUserName;
    copy->localUserName = localUserName;
    copy->watchFolder = watchFolder;
    copy->localFolder = localFolder;
    copy->includePattern = includePattern;
    copy->excludePattern = excludePattern;
    copy->description = description;
    copy->watchSentHistory = watchSentHistory;
    copy->localSentHistory = localSentHistory;
    copy->watchSuspendFiles = watchSuspendFiles;
    copy->localSuspendFiles = localSuspendFiles;
    copy->watchFolderSnapshot = watchFolderSnapshot;
    copy->localFolderSnapshot = localFolderSnapshot;
    copy->createTime = createTime;
    copy->direction = direction;
    copy->duration = duration;
    copy->durationStr = durationStr;
    copy->interval = interval;
    copy->intervalStr = intervalStr;
    copy->enabled = enabled;
    copy->ignoreSentFiles = ignoreSentFiles;
    copy->propagateSrcDeletion = propagateSrcDeletion;
    copy->watchFolderVersion = watchFolderVersion;
    copy->urgency = urgency;
    copy->transferFilesIndividually = transferFilesIndividually;
    return copy;
}

QVariantMap WatchFolderEntry::toVariantMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("watchLocationId"), watchLocationId);
    map.insert(QStringLiteral("localLocationId"), localLocationId);
    map.insert(QStringLiteral("watchUid"), watchUid);
    map.insert(QStringLiteral("localUid"), localUid);
    map.insert(QStringLiteral("watchUserId"), watchUserId);
    map.insert(QStringLiteral("localUserId"), localUserId);
    map.insert(QStringLiteral("watchApiVersion"), static_cast<int>(watchApiVersion));
    map.insert(QStringLiteral("localApiVersion"), static_cast<int>(localApiVersion));
    map.insert(QStringLiteral("watchUserName"), watchUserName);
    map.insert(QStringLiteral("localUserName"), localUserName);
    map.insert(QStringLiteral("watchFolder"), watchFolder);
    map.insert(QStringLiteral("localFolder"), localFolder);
    map.insert(QStringLiteral("includePattern"), includePattern);
    map.insert(QStringLiteral("excludePattern"), excludePattern);
    map.insert(QStringLiteral("description"), description);
    // QVariant has no constructor for this hash type, so fromValue wraps it whole; a reader gets
    // it back by asking for the same type.
    map.insert(QStringLiteral("watchSentHistory"), QVariant::fromValue(watchSentHistory));
    map.insert(QStringLiteral("localSentHistory"), QVariant::fromValue(localSentHistory));
    map.insert(QStringLiteral("watchSuspendFiles"), QVariant::fromValue(watchSuspendFiles));
    map.insert(QStringLiteral("localSuspendFiles"), QVariant::fromValue(localSuspendFiles));
    map.insert(QStringLiteral("watchFolderSnapshot"), watchFolderSnapshot);
    map.insert(QStringLiteral("localFolderSnapshot"), localFolderSnapshot);
    map.insert(QStringLiteral("createTime"), createTime);
    map.insert(QStringLiteral("direction"), static_cast<int>(direction));
    map.insert(QStringLiteral("duration"), static_cast<uint>(duration));
    map.insert(QStringLiteral("durationStr"), durationStr);
    map.insert(QStringLiteral("interval"), static_cast<uint>(interval));
    map.insert(QStringLiteral("intervalStr"), intervalStr);
    map.insert(QStringLiteral("enabled"), enabled);
    map.insert(QStringLiteral("ignoreSentFiles"), ignoreSentFiles);
    map.insert(QStringLiteral("propagateSrcDeletion"), propagateSrcDeletion);
    map.insert(QStringLiteral("watchFolderVersion"), static_cast<uint>(watchFolderVersion));
    map.insert(QStringLiteral("urgency"), urgency);
    map.insert(QStringLiteral("transferFilesIndividually"), transferFilesIndividually);
    return map;
}
