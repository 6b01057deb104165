#pragma once

#include "core/locations/location.h"
#include "core/sendreceive/starttransferrequest.h"
#include "core/values/watchfolderentry.h"

#include "apiclient/FileSrcData.h"

#include <QString>

#include <optional>

// One transfer a watch folder's sync pass asked for, and its share of the entry's bookkeeping:
// the count of legs in flight and the suspend list of the sending side. GUI thread only; the
// count is atomic because the scheduler thread raises it.
class WatchFolderLeg {
public:
    // A leg ready to queue: its request (not started) and what the queue needs to follow it.
    struct Start;

    // The request for a leg from sender to receiver. Nothing, with a warning and the count
    // released, when either Location has left the model.
    static std::optional<Start> prepare(const Location::ID& sender, const Location::ID& receiver,
                                        const QString& srcFolder, const QString& dstFolder,
                                        const zx::velmorant::FileDestMappingRef& mappings,
                                        const WatchFolderEntryPtr& entry, const QString& pendingSnapshotJson,
                                        bool snapshotForWatchFolder);

    // Whether this is a leg with files and an entry; the reactions below do nothing otherwise.
    bool isLeg() const;
    // The monitor's reports on the leg's transfer (status 6 is suspended).
    void suspended();
    void resumed();
    void stopped(int status);
    // The leg ended otherwise (its start timed out, or it finished): counted out once.
    void release();
    // Its start failed: the entry may be queued again, and the leg is counted out.
    void startFailed();

    zx::velmorant::FileDestMappingRef mappings;
    WatchFolderEntryPtr entry;
    QString pendingSnapshotJson;
    bool snapshotForWatchFolder = true;
    Location::ID sendLocationId;
    // True while the leg is not among the entry's legs in flight.
    bool legCountedOut = false;

private:
    WatchFolderEntry::FileTimes& suspendList() const;
};

struct WatchFolderLeg::Start {
    StartTransferRequestPtr request;
    WatchFolderLeg leg;
    // The sending Location's own transfer flags (the request has "Preserve file time" added).
    uint32_t transferFlags = 0;
    // Files the leg adds to the page's pending count.
    uint64_t fileCount = 0;
};
