#pragma once

#include "apiclient/FileSrcData.h"
#include "arch/JsonNode.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class JsonWriter;

// A folder's file list as a temporary manifest gives it: a mapping whose "fileMappings" holds
// the file entries (srcPath, destPath, isEmptyDir, modificationTime, ...).
struct ManifestFileList {
    qv::JsonNode list;
    bool valid = false;
};

struct SyncPlanParams {
    std::string srcRoot;
    std::string dstRoot;
    bool propagateSrcDeletion = false;
    bool ignoreSentFiles = false;
    QHash<QString, qulonglong> sentHistory;    // source path to the modification time sent
    QHash<QString, qulonglong> suspendedFiles; // source paths not to send; values unused
    int64_t nowUs = 0;
    int64_t settleWindowUs = 30'000'000;  // younger files may still be being written
    int64_t mtimeToleranceUs = 1'000'000; // a source file must be newer than this to go again
    std::map<std::string, uint64_t> relistedMtimes; // fresh destination times by path
};

// A snapshot entry whose deletion is pending, with its retry counters.
struct DeletionRecord {
    qv::JsonNode entry;
    int32_t deleteAttempts = 0;
    int32_t deleteWait = 0;
};

enum class SyncOutcome { Send = 0, NotRequired = 1, Failed = 2 };

struct PlannedDeletion {
    std::string path;
    bool isFolder = false; // an empty folder; folders with contents go to folderDeletions
    friend bool operator==(const PlannedDeletion&, const PlannedDeletion&) = default;
};

struct SyncPlan {
    SyncOutcome outcome = SyncOutcome::NotRequired;
    zx::velmorant::FileDestMapping mappings; // destination path to source: the files to send
    std::vector<PlannedDeletion> deletions;
    std::vector<std::string> folderDeletions;
    std::map<std::string, std::vector<DeletionRecord>> deletionRecords; // what each deletion settles
    std::vector<std::string> relistPaths;
    bool snapshotBuilt = false;
    QString snapshotJson;
};

// One direction of a watch folder: what to send, what to delete on the destination and the new
// snapshot of the source. Pure; nothing outside dstRoot is ever planned for deletion or writing.
SyncPlan planSync(const ManifestFileList& source, const ManifestFileList& destination, const QString& snapshot,
                  const SyncPlanParams& params);

// The snapshot to store after the deletions: the plan's, plus the records of failed ones.
QString finalizeSnapshot(const SyncPlan& plan, const std::vector<std::string>& failed);

// The record's snapshot entry without its old counters, then "deleteAttempts" and "deleteWait".
void writeDeletionRecord(JsonWriter& writer, const DeletionRecord& record);
