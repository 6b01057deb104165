/*
 * Works out when an entry expires, in microseconds since the epoch, with 0 for never.
 */
#include "core/watchfolders/syncexpiry.h"

#include "core/values/watchfolderentry.h"

#include <QDateTime>

uint64_t syncFolderExpiryTime(const WatchFolderEntry& entry)
{
    return syncFolderExpiryTime(entry.createTime, entry.duration);
}

uint64_t syncFolderExpiryTime(const QDateTime& createTime, uint32_t duration)
{
    if (duration == 0)
        return 0;
    const qint64 createdMs = createTime.toMSecsSinceEpoch();
    const uint64_t createdUnsigned = createdMs > 0 ? static_cast<uint64_t>(createdMs) : 0;
    // Created at 5000 ms with a duration of 2, this gives 7,000,000.
    return (createdUnsigned + uint64_t(duration) * 1000) * 1000;
}
