/*
 * Decides what one direction of a sync deletes, lists again and sends, from a source list, a
 * destination list and the snapshot of an earlier source list. planSync turns invalid lists away
 * and runs a planner once: it indexes the lists, sets young files aside, turns snapshot entries
 * the source has lost into deletions, builds the next snapshot and plans the transfers. Deletions
 * come before the snapshot, because entries that still have to wait are carried into it.
 * finalizeSnapshot later puts back the entries whose deletion failed. Many paths are views into
 * the lists, which must outlive the planner.
 */
#include "core/watchfolders/syncplanner.h"

#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/Logger.h"
#include "core/watchfolders/pathindex.h"
#include "core/watchfolders/syncpaths.h"

#include <QStringDecoder>

#include <sys/mman.h>

#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>

namespace {

using qv::JsonNode;

const std::string kFileMappings = "fileMappings";
const std::string kSrcPath = "srcPath";
const std::string kDestPath = "destPath";
const std::string kIsEmptyDir = "isEmptyDir";
const std::string kModificationTime = "modificationTime";
// These two counters are added by writeDeletionRecord to entries the source has lost: the
// deletions tried so far, and the passes to sit out before the next try.
const std::string kDeleteAttempts = "deleteAttempts";
const std::string kDeleteWait = "deleteWait";

// Paths refused in one pass are logged up to this count, then only counted.
constexpr int kRefusalsLogged = 10;

// Member reads that never log: lists and snapshots come from outside and may hold anything.
const JsonNode* member(const JsonNode& node, const std::string& key)
{
    return node.kind() == JsonNode::Mapping ? node.childByKey(key) : nullptr;
}

bool hasTag(const JsonNode* node, JsonNode::ScalarTag tag)
{
    return node && node->kind() == JsonNode::Scalar && node->scalarTag() == tag;
}

std::optional<std::string_view> textOf(const JsonNode& node, const std::string& key)
{
    const JsonNode* value = member(node, key);
    if (!hasTag(value, JsonNode::String))
        return std::nullopt;
    return value->asString();
}

// A time that is missing, negative or no integer gives nothing. scheduleDeletion then keeps a file
// it would have to judge by time, while planTransfers counts the copy's time as 0.
std::optional<uint64_t> timeOf(const JsonNode& node)
{
    const JsonNode* value = member(node, kModificationTime);
    if (hasTag(value, JsonNode::UnsignedInteger))
        return value->asUInt64();
    if (hasTag(value, JsonNode::Integer) && static_cast<int64_t>(value->asUInt64()) >= 0)
        return value->asUInt64();
    return std::nullopt;
}

bool isEmptyDir(const JsonNode& node)
{
    const JsonNode* value = member(node, kIsEmptyDir);
    return hasTag(value, JsonNode::Bool) && value->asBool();
}

int32_t counterOf(const JsonNode& node, const std::string& key)
{
    const JsonNode* value = member(node, key);
    if (!hasTag(value, JsonNode::Integer) && !hasTag(value, JsonNode::UnsignedInteger))
        return 0;
    const auto number = static_cast<int64_t>(value->asUInt64());
    // The tags need separate range tests, because an unsigned value above the int64_t range turns
    // negative in the cast. A number that does not fit, such as 3000000000, counts as 0: no
    // earlier attempt, or no wait.
    const bool fits = hasTag(value, JsonNode::Integer) ? std::in_range<int32_t>(number)
                                                       : value->asUInt64() <= uint64_t(std::numeric_limits<int32_t>::max());
    return fits ? static_cast<int32_t>(number) : 0;
}

// The pointers lead into the list, so they are good only while it lives. A list without the member
// simply has no entries.
JsonNode::SequenceType entriesOf(const JsonNode& list)
{
    const JsonNode* entries = member(list, kFileMappings);
    return entries ? entries->sequence() : JsonNode::SequenceType();
}

// The text as UTF-8. Snapshots are ASCII as a rule: those are narrowed directly, as Qt's own
// conversion reserves three bytes a character and so maps fresh memory for every large text.
std::string utf8Text(const QString& text)
{
    std::string narrow(static_cast<size_t>(text.size()), '\0');
    const char16_t* wide = reinterpret_cast<const char16_t*>(text.utf16());
    char16_t seen = 0;
    for (size_t i = 0; i < narrow.size(); ++i) {
        // Collecting the bits of all units leaves one comparison for the end instead of a branch
        // per character. A single é (0xE9) lifts seen to 0x80 or more, and the narrowed text is
        // then dropped for Qt's conversion.
        seen |= wide[i];
        narrow[i] = static_cast<char>(wide[i]);
    }
    return seen < 0x80 ? narrow : text.toStdString();
}

// From this size on a text is decoded into memory advised for huge pages: a snapshot of 100,000
// files is some 36 MB of UTF-16, and faulting that in 4 KB pages costs more than the planning.
constexpr qsizetype kLargeText = 4 << 20;
constexpr uintptr_t kHugePage = 2 << 20;

void adviseHugePages(void* data, size_t bytes)
{
    // The range is rounded inwards to whole huge pages, so memory next to the text is not advised:
    // 6 MB starting at 3 MB are advised from 4 MB to 8 MB. A block that holds no whole huge page
    // is left alone.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // only advice
}

QString textFromUtf8(const std::string& utf8)
{
    const QByteArrayView bytes(utf8);
    if (bytes.size() < kLargeText)
        return QString::fromUtf8(bytes);
    // UTF-8 never decodes to more UTF-16 units than it has bytes, so the byte count is room enough
    // and truncate cuts the rest. The memory stays uninitialised so that the advice is given
    // before the decoder first writes to it.
    QString text(bytes.size(), Qt::Uninitialized);
    adviseHugePages(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QChar* end = decoder.appendToBuffer(text.data(), bytes);
    text.truncate(end - text.constData());
    return text;
}

// A folder that is empty lists as its root alone; it has no entries to compare.
bool isOnlyEmptyRoot(const JsonNode& list, std::string_view from, std::string_view to)
{
    const JsonNode::SequenceType entries = entriesOf(list);
    return entries.size() == 1 && textOf(*entries[0], kSrcPath) == from && textOf(*entries[0], kDestPath) == to &&
           isEmptyDir(*entries[0]);
}

// Folder texts of one pass: views into the lists, or into storage kept here when a path had to
// be rewritten to be normalised.
class FolderSet {
public:
    // Adds the folder without those above it. As addAncestors stops at the first folder it finds
    // present, the same path must go through addAncestors before another one does, or its upper
    // folders are missed.
    void add(std::string_view folder) { mFolders.insert(folder); }
    bool contains(std::string_view folder) const { return mFolders.count(folder) > 0; }

    // The normalised path, as a view that lives as long as the set.
    std::string_view normalized(std::string_view path)
    {
        std::string storage;
        const std::string_view view = normalizedSyncPathView(path, storage);
        // Only drive and share paths fill storage, and their text is never empty.
        if (storage.empty())
            return view;
        return mStorage.emplace_back(std::move(storage));
    }

    void addAncestors(std::string_view path, std::string_view root)
    {
        forEachAncestorFolder(normalized(path), root, [this](std::string_view folder) {
            // Deeper folders were added with their ancestors: the rest is there already.
            return mFolders.insert(folder).second;
        });
    }

private:
    std::unordered_set<std::string_view> mFolders;
    // A deque leaves its elements in place when it grows at the end. In a vector, short strings
    // would move together with their characters and the views in mFolders would dangle.
    std::deque<std::string> mStorage;
};

// A snapshot entry that the source has lost and whose wait is over, with the counters it is to
// carry if this pass fails to delete it.
struct PendingDeletion {
    std::string path;
    DeletionRecord record;
};

// Serves a single plan call, which moves the result out. The lists and the parameters are held by
// reference.
class SyncPlanner {
public:
    SyncPlanner(const ManifestFileList& source, const ManifestFileList& destination, const SyncPlanParams& params);

    SyncPlan plan(const QString& snapshot);

private:
    void indexLists();
    void holdBackYoungFiles();
    void readLists();
    void planDeletions(const JsonReader& snapshot);
    void planSnapshotEntry(const JsonNode& entry);
    void scheduleDeletion(const std::string& path, const DeletionRecord& record, const JsonNode& snapshotEntry);
    void planFolderDeletions();
    std::set<std::string> folderCandidates() const;
    std::string buildSnapshot() const;
    void planTransfers();
    bool isSuppressed(std::string_view path, uint64_t mtime) const;
    bool refuseOutside(std::string_view path, const char* action);

    const JsonNode& mSource;
    const JsonNode& mDestination;
    const SyncPlanParams& mParams;
    const std::string mSrcRootN;
    const std::string mDstRootN;
    // Filled from mSource in the constructor, so it must stay declared after it.
    JsonNode::SequenceType mSourceEntries;
    // Parallel to mSourceEntries: each entry's srcPath and the modification time that its reading
    // as a source description gives; the description itself is read again only for a mapping.
    std::vector<std::optional<std::string_view>> mSourcePaths;
    std::vector<uint64_t> mSourceMtimes;
    PathIndex mSourceIndex;
    PathIndex mDestinationIndex;
    // Source paths changed too recently to be sent; buildSnapshot leaves them out as well.
    std::unordered_set<std::string_view> mHeldBack;
    // Lost entries that are not tried in this pass. They go into the new snapshot with their wait
    // lowered by one.
    std::vector<DeletionRecord> mWaiting;
    std::vector<PendingDeletion> mPending;
    int mRefusals = 0;
    SyncPlan mPlan;
};

const JsonNode& effectiveList(const ManifestFileList& list, std::string_view from, std::string_view to)
{
    // Static because the planner keeps the reference. In each list srcPath is the path on the
    // listed side and destPath the one on the other side, hence the swapped roots for the
    // destination.
    static const JsonNode kEmpty;
    return isOnlyEmptyRoot(list.list, from, to) ? kEmpty : list.list;
}

SyncPlanner::SyncPlanner(const ManifestFileList& source, const ManifestFileList& destination,
                         const SyncPlanParams& params)
    : mSource(effectiveList(source, params.srcRoot, params.dstRoot))
    , mDestination(effectiveList(destination, params.dstRoot, params.srcRoot))
    , mParams(params)
    , mSrcRootN(normalizeSyncPath(params.srcRoot))
    , mDstRootN(normalizeSyncPath(params.dstRoot))
    , mSourceEntries(entriesOf(mSource))
{
}

// False when the snapshot is no JSON or cannot be read: its deletions then wait for a later pass.
bool parseSnapshot(JsonReader& reader, const QString& snapshot)
{
    try {
        return reader.parse(utf8Text(snapshot));
    } catch (const std::exception& error) {
        LOG_WARNING("Watch folder sync: the snapshot could not be used: %s", error.what());
        return false;
    }
}

SyncPlan SyncPlanner::plan(const QString& snapshot)
{
    if (!mParams.propagateSrcDeletion || snapshot.isEmpty()) {
        readLists();
    } else {
        // For a large folder the lists and the snapshot each take about a third of the pass:
        // the lists are read on a thread of their own while the snapshot is parsed here.
        std::future<void> lists = std::async(std::launch::async, &SyncPlanner::readLists, this);
        JsonReader reader;
        const bool parsed = parseSnapshot(reader, snapshot);
        // Until here this thread touches no member of the planner, as readLists is filling them.
        // planDeletions looks paths up in both indexes, so it has to wait for the end of the
        // reading; get() also passes on an exception from it.
        lists.get();
        if (parsed)
            planDeletions(reader);
    }
    if (mParams.propagateSrcDeletion) {
        // The new snapshot is decoded while the transfers are planned.
        std::future<QString> decoded = std::async(std::launch::async, textFromUtf8, buildSnapshot());
        // buildSnapshot has already run on this thread, as an argument of the call above. The
        // other thread only decodes its own copy of the text, so planTransfers may use the members
        // freely.
        planTransfers();
        mPlan.snapshotJson = decoded.get();
        mPlan.snapshotBuilt = true;
    } else {
        planTransfers();
    }
    if (mRefusals > kRefusalsLogged)
        LOG_WARNING("Watch folder sync: %d paths outside \"%s\" refused in all.", mRefusals, mDstRootN.c_str());
    // Only files to send count here: a plan with nothing but deletions or paths to list again is
    // NotRequired too, so those lists have to be looked at separately.
    mPlan.outcome = mPlan.mappings.empty() ? SyncOutcome::NotRequired : SyncOutcome::Send;
    return std::move(mPlan);
}

void SyncPlanner::readLists()
{
    indexLists();
    holdBackYoungFiles();
}

void SyncPlanner::indexLists()
{
    mSourcePaths.reserve(mSourceEntries.size());
    mSourceIndex.reserve(mSourceEntries.size());
    for (const JsonNode* entry : mSourceEntries) {
        // An entry without a path still takes a place, so that one index means the same entry in
        // mSourceEntries, mSourcePaths and mSourceMtimes.
        mSourcePaths.push_back(textOf(*entry, kSrcPath));
        if (mSourcePaths.back())
            mSourceIndex.insertOrAssign(*mSourcePaths.back(), entry);
    }
    const JsonNode::SequenceType destinationEntries = entriesOf(mDestination);
    mDestinationIndex.reserve(destinationEntries.size());
    for (const JsonNode* entry : destinationEntries)
        if (const auto path = textOf(*entry, kSrcPath))
            mDestinationIndex.insertOrAssign(*path, entry);
}

void SyncPlanner::holdBackYoungFiles()
{
    mSourceMtimes.resize(mSourceEntries.size());
    zx::velmorant::FileSrcData data;
    for (size_t i = 0; i < mSourceEntries.size(); ++i) {
        zx::velmorant::readFileSrcData(*mSourceEntries[i], data);
        // Stored before the loop can move on, because planTransfers needs the times even when no
        // settle window is set.
        mSourceMtimes[i] = data.mtimeus;
        const auto& path = mSourcePaths[i];
        if (mParams.settleWindowUs < 1 || !path)
            continue;
        // With a window of 5000000, a file changed 2000000 before nowUs is held back and one of
        // exactly 5000000 goes. A time in the future gives a negative age and goes as well,
        // instead of being held until that time has passed.
        const int64_t age = mParams.nowUs - static_cast<int64_t>(mSourceMtimes[i]);
        if (age >= 0 && age < mParams.settleWindowUs)
            mHeldBack.insert(*path);
    }
}

void SyncPlanner::planDeletions(const JsonReader& snapshot)
{
    try {
        for (const JsonNode* entry : entriesOf(*snapshot.root()))
            planSnapshotEntry(*entry);
        if (!mPending.empty())
            planFolderDeletions();
    } catch (const std::exception& error) {
        LOG_WARNING("Watch folder sync: the snapshot could not be used: %s", error.what());
        // A snapshot that fails halfway must not leave half a set of deletions, so everything
        // derived from it is dropped. The transfers do not depend on it and are still planned.
        mPlan.deletions.clear();
        mPlan.folderDeletions.clear();
        mPlan.deletionRecords.clear();
        mPlan.relistPaths.clear();
        mWaiting.clear();
        mPending.clear();
    }
}

void SyncPlanner::planSnapshotEntry(const JsonNode& entry)
{
    const auto source = textOf(entry, kSrcPath);
    if (source && mSourceIndex.contains(*source))
        return;
    const std::string path(textOf(entry, kDestPath).value_or(std::string_view()));
    // The root itself is neither deleted nor logged as a refusal. Its entry still joins mPending,
    // where it has no effect on folders, since the root has no ancestors below itself.
    const bool isRoot = samePathIgnoringCase(path, mDstRootN);
    if (!isRoot && refuseOutside(path, "delete"))
        return;
    const int32_t attempts = counterOf(entry, kDeleteAttempts);
    const int32_t wait = counterOf(entry, kDeleteWait);
    // Failures space the tries out. After a first failure the entry carries attempts 1 and wait 0,
    // so the next pass tries again as attempt 2. If that fails too it carries wait 1: one pass
    // only lowers this to 0, and the pass after it makes attempt 3.
    if (wait >= 1) {
        mWaiting.push_back({entry, attempts, wait - 1});
        return;
    }
    // The count stays at its maximum instead of overflowing.
    const int32_t attempt = attempts == std::numeric_limits<int32_t>::max() ? attempts : attempts + 1;
    mPending.push_back({path, {entry, attempt, deleteWaitForAttempt(attempt)}});
    if (!isRoot)
        scheduleDeletion(path, mPending.back().record, entry);
}

// A file or empty folder the destination still lists goes when its copy has not changed since
// the snapshot; a later copy is looked at again or kept.
void SyncPlanner::scheduleDeletion(const std::string& path, const DeletionRecord& record, const JsonNode& snapshotEntry)
{
    const JsonNode* listed = mDestinationIndex.find(path);
    // The copy is gone already, so there is nothing to delete or retry. The entry stays in
    // mPending, as its folder may now be left over.
    if (!listed)
        return;
    const JsonNode& destinationEntry = *listed;
    const auto relisted = mParams.relistedMtimes.find(path);
    const bool wasRelisted = relisted != mParams.relistedMtimes.end();
    // A time that was listed again replaces the one in the list, which was in doubt.
    const std::optional<uint64_t> destinationTime = wasRelisted ? relisted->second : timeOf(destinationEntry);
    const std::optional<uint64_t> snapshotTime = timeOf(snapshotEntry);
    const bool destinationEmptyDir = isEmptyDir(destinationEntry);
    // Two empty folders match whatever their times are.
    if (destinationEmptyDir && isEmptyDir(snapshotEntry)) {
        mPlan.deletions.push_back({path, true});
        mPlan.deletionRecords[path].push_back(record);
    } else if (destinationTime && snapshotTime) {
        // With a snapshot time of 100, a copy dated 100 is deleted and one dated 101 is asked for
        // again. If the new listing still says 101 the file is kept, and wasRelisted prevents
        // asking a second time.
        if (*destinationTime <= *snapshotTime) {
            mPlan.deletions.push_back({path, false});
            mPlan.deletionRecords[path].push_back(record);
        } else if (!destinationEmptyDir && !wasRelisted) {
            mPlan.relistPaths.push_back(path);
        }
    }
}

// The highest folder above each pending deletion that holds nothing the destination keeps and
// nothing the source still has.
std::set<std::string> SyncPlanner::folderCandidates() const
{
    std::unordered_set<std::string_view> deleted;
    for (const PlannedDeletion& deletion : mPlan.deletions)
        deleted.insert(deletion.path);
    FolderSet sourceFolders;
    for (size_t i = 0; i < mSourceEntries.size(); ++i) {
        const auto& path = mSourcePaths[i];
        if (!path)
            continue;
        // An empty source folder has no file below it to stand for it, so it is added itself;
        // otherwise its counterpart could be taken for a lost folder.
        if (isEmptyDir(*mSourceEntries[i]))
            sourceFolders.add(sourceFolders.normalized(*path));
        sourceFolders.addAncestors(*path, mSrcRootN);
    }
    FolderSet keepFolders;
    for (const JsonNode* entry : entriesOf(mDestination)) {
        const auto path = textOf(*entry, kSrcPath);
        // An empty folder does not hold its parents back, but a file that stays does. A file
        // waiting to be listed again is not in deleted, so its folders stay for now.
        if (path && !isEmptyDir(*entry) && !deleted.count(*path))
            keepFolders.addAncestors(*path, mDstRootN);
    }

    const std::string sourcePrefix = withTrailingSlash(mSrcRootN);
    const size_t destinationPrefixLength = withTrailingSlash(mDstRootN).size();
    std::set<std::string> candidates;
    for (const PendingDeletion& pending : mPending) {
        const std::vector<std::string> folders = ancestorFolders(pending.path, mDstRootN);
        const std::string* highest = nullptr;
        for (const std::string& folder : folders) {
            // Folders come deepest first, and the ones above a kept folder are kept too, so the
            // first hit ends the climb. When /d/a/b/f goes and /d/a/x stays, /d/a/b is the
            // highest. For the source test the root is exchanged: with source root /s, /d/a/b
            // becomes /s/a/b.
            if (keepFolders.contains(folder) || sourceFolders.contains(sourcePrefix + folder.substr(destinationPrefixLength)))
                break;
            highest = &folder;
        }
        if (highest)
            candidates.insert(*highest);
    }
    return candidates;
}

void SyncPlanner::planFolderDeletions()
{
    const std::set<std::string> candidates = folderCandidates();
    std::unordered_set<std::string> folders;
    for (const std::string& candidate : candidates) {
        bool nested = false;
        for (const std::string& folder : ancestorFolders(candidate, mDstRootN))
            nested = nested || candidates.count(folder) > 0;
        // A candidate below another one is covered by the upper folder's deletion.
        if (nested || refuseOutside(candidate, "delete"))
            continue;
        mPlan.folderDeletions.push_back(candidate);
        folders.insert(candidate);
    }
    // A folder's failure must bring back what was lost below it, so each pending record is also
    // filed under the planned folder that holds it.
    for (const PendingDeletion& pending : mPending)
        for (const std::string& folder : ancestorFolders(pending.path, mDstRootN))
            if (folders.count(folder))
                mPlan.deletionRecords[folder].push_back(pending.record);
}

// With nothing held back and nothing waiting the source list is the snapshot as it stands.
std::string SyncPlanner::buildSnapshot() const
{
    JsonWriter writer;
    // A folder that listed as its empty root was replaced by a node without this member. It takes
    // the other branch, which writes an empty array.
    if (mHeldBack.empty() && mWaiting.empty() && member(mSource, kFileMappings)) {
        writer.writeNode(mSource);
    } else {
        writer.StartObject();
        writer.Key(kFileMappings);
        writer.StartArray();
        // A held-back file is left out so that it cannot count as lost if it disappears before the
        // next pass.
        for (size_t i = 0; i < mSourceEntries.size(); ++i)
            if (!mSourcePaths[i] || !mHeldBack.count(*mSourcePaths[i]))
                writer.writeNode(*mSourceEntries[i]);
        for (const DeletionRecord& record : mWaiting)
            writeDeletionRecord(writer, record);
        writer.EndArray();
        writer.EndObject();
    }
    return writer.getString();
}

void SyncPlanner::planTransfers()
{
    for (size_t i = 0; i < mSourceEntries.size(); ++i) {
        const JsonNode& entry = *mSourceEntries[i];
        const auto& path = mSourcePaths[i];
        const uint64_t mtime = mSourceMtimes[i];
        if (!path || mHeldBack.count(*path) || isSuppressed(*path, mtime))
            continue;
        // A missing destination path becomes "", which refuseOutside turns away.
        const std::string_view destination = textOf(entry, kDestPath).value_or(std::string_view());
        if (refuseOutside(destination, "write"))
            continue;
        if (const JsonNode* listed = mDestinationIndex.find(destination)) {
            const JsonNode& copy = *listed;
            if (isEmptyDir(entry) || isEmptyDir(copy))
                continue;
            // A copy without a usable time counts as 0. With a tolerance of 2000000 and a copy at
            // 10000000, a source time of 12000000 is still level and 12000001 is sent.
            if (mtime <= timeOf(copy).value_or(0) + static_cast<uint64_t>(mParams.mtimeToleranceUs))
                continue;
        }
        zx::velmorant::FileSrcData data;
        zx::velmorant::readFileSrcData(entry, data);
        // When two source entries name the same destination, the later one wins.
        mPlan.mappings.insert_or_assign(zx::velmorant::RemotePath(std::string(destination)), std::move(data));
    }
}

// Sent before and not changed since, or suspended; both are keyed by the source path.
bool SyncPlanner::isSuppressed(std::string_view path, uint64_t mtime) const
{
    // Spares the conversion to QString for each file when there is nothing to look up.
    if (mParams.sentHistory.isEmpty() && mParams.suspendedFiles.isEmpty())
        return false;
    const QString key = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    if (mParams.ignoreSentFiles) {
        const auto sent = mParams.sentHistory.constFind(key);
        // A file sent at time 500 is skipped while its time is at most 500 and goes again at 501.
        // Suspended files are skipped whatever their time is.
        if (sent != mParams.sentHistory.constEnd() && sent.value() >= mtime)
            return true;
    }
    return mParams.suspendedFiles.contains(key);
}

// Whatever the lists or the snapshot say, nothing outside the destination folder is touched.
bool SyncPlanner::refuseOutside(std::string_view path, const char* action)
{
    // True means refused, so callers must leave the path alone. The test needs the normalised
    // root, and each refusal is counted even when it is no longer logged.
    if (isConfinedBelow(path, mDstRootN))
        return false;
    if (++mRefusals <= kRefusalsLogged)
        LOG_WARNING("Watch folder sync: refusing to %s \"%.*s\": not inside the destination folder \"%s\".", action,
                    static_cast<int>(path.size()), path.data(), mDstRootN.c_str());
    return true;
}

} // namespace

SyncPlan planSync(const ManifestFileList& source, const ManifestFileList& destination, const QString& snapshot,
                  const SyncPlanParams& params)
{
    // A list that could not be read must not pass for an empty folder: with an empty source, every
    // snapshot entry would look lost and be deleted on the destination.
    if (!source.valid || !destination.valid) {
        SyncPlan failed;
        failed.outcome = SyncOutcome::Failed;
        return failed;
    }
    return SyncPlanner(source, destination, params).plan(snapshot);
}

QString finalizeSnapshot(const SyncPlan& plan, const std::vector<std::string>& failed)
{
    if (failed.empty() || !plan.snapshotBuilt)
        return plan.snapshotJson;
    std::vector<const DeletionRecord*> taken;
    std::unordered_set<std::string_view> takenSources;
    for (const std::string& path : failed) {
        const auto records = plan.deletionRecords.find(path);
        if (records == plan.deletionRecords.end())
            continue;
        // An entry can be filed under its own path and under its folder. When both deletions fail,
        // its source path lets it in only once.
        for (const DeletionRecord& record : records->second)
            if (takenSources.insert(textOf(record.entry, kSrcPath).value_or(std::string_view())).second)
                taken.push_back(&record);
    }
    if (taken.empty())
        return plan.snapshotJson;
    JsonReader reader;
    // Without a readable snapshot the records cannot be merged in, so the text is handed back
    // unchanged.
    if (!reader.parse(utf8Text(plan.snapshotJson)))
        return plan.snapshotJson;
    JsonWriter writer;
    writer.StartObject();
    writer.Key(kFileMappings);
    writer.StartArray();
    for (const JsonNode* entry : entriesOf(*reader.root()))
        writer.writeNode(*entry);
    for (const DeletionRecord* record : taken)
        writeDeletionRecord(writer, *record);
    writer.EndArray();
    writer.EndObject();
    return textFromUtf8(writer.getString());
}

void writeDeletionRecord(JsonWriter& writer, const DeletionRecord& record)
{
    writer.StartObject();
    for (const auto& [key, value] : record.entry.mapping()) {
        // The old counters are skipped because new ones follow below, and writing both would give
        // the object duplicate keys.
        if (key == kDeleteAttempts || key == kDeleteWait || value->kind() == JsonNode::Undefined)
            continue;
        writer.Key(key.data(), key.size());
        writer.writeNode(*value);
    }
    writer.Key(kDeleteAttempts);
    writer.Int(record.deleteAttempts);
    writer.Key(kDeleteWait);
    writer.Int(record.deleteWait);
    writer.EndObject();
}
