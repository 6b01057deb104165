#include "core/watchfolders/syncexpiry.h"

#include "core/values/watchfolderentry.h"

uint64_t syncFolderExpiryTime(const WatchFolderEntry& entry)
{
    if (entry.duration == 0)
        return 0;
    const qint64 createdMs = entry.createTime.toMSecsSinceEpoch();
    const uint64_t createdUnsigned = createdMs > 0 ? static_cast<uint64_t>(createdMs) : 0;
    return (createdUnsigned + uint64_t(entry.duration) * 1000) * 1000;
}
