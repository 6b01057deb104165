/*
 * Keeps outgoing transfers as JSON records in one folder, beside the manifests they name, and
 * rebuilds the transfers from them at start-up. mKept mirrors the records on disk, mSavedManifests
 * the manifest files, and mDeleted holds the ids that must not be written again. load, save and
 * remove take mMutex; the functions ending in Locked expect it held. A save writes the record,
 * then its manifest, then prunes the oldest ended transfers. Several records may name one
 * manifest, so its file stays while one of them is kept.
 */
#include "server/transfer/transferrecords.h"

#include "server/secretfiles.h"
#include "server/transfer/manifestfile.h"

#include "apiclient/ApiRequest.h"
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/Logger.h"
#include "arch/Time.h"

#include <algorithm>
#include <dirent.h>
#include <unistd.h>

namespace {

const char kRecordSuffix[] = ".transfer.json";
const char kManifestSuffix[] = ".manifest.json";
// A manifest larger than this is not kept: its transfer is still listed but cannot be sent again.
constexpr size_t kMaxKeptManifestEntries = 100000;

// Ids come from this server, but a record's file name is only ever made from a plain id.
bool isPlainId(const std::string& id)
{
    // Letters and digits alone leave no room for '/' or '.', so a path built from the id stays
    // inside the folder. An empty id or one above 64 characters is refused too.
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // Strictly longer, so a file named exactly like the suffix, which would yield an empty id,
    // does not match. The size test also keeps the subtraction from wrapping.
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> filesEndingWith(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (endsWith(name, suffix))
            names.push_back(name.substr(0, name.size() - suffix.size()));
    }
    ::closedir(dir);
    return names;
}

void writeTime(JsonWriter& writer, const char* key, uint64_t time)
{
    writer.Key(key);
    writer.Uint64(time);
}

// The keys must match those load reads back. transfer.manifest must not be null, which save checks
// and load ensures before either calls saveLocked.
std::string recordText(const SendTransfer& transfer, const TransferState& s)
{
    JsonWriter writer;
    writer.StartObject();
    const std::pair<const char*, const std::string*> texts[] = {
        {"transferId", &transfer.transferId},
        {"owner", &transfer.owner},
        {"destinationId", &transfer.destination.destinationId},
        {"transport", &transfer.destination.transport},
        {"manifestId", &transfer.manifest->manifestId},
        {"destinationPath", &transfer.settings.destinationPath},
        {"status", &s.status},
        {"errorMessage", &s.errorMessage},
        {"urgency", &s.urgency}};
    for (const auto& [key, value] : texts) {
        writer.Key(key);
        writer.String(*value);
    }
    writer.Key("reverse");
    writer.Bool(transfer.destination.reverse);
    writeTime(writer, "sequence", transfer.sequence);
    writeTime(writer, "requestTime", transfer.requestTime);
    writeTime(writer, "startTime", s.startTime);
    writeTime(writer, "endTime", s.endTime);
    writeTime(writer, "bytesAcked", transfer.bytesAcked);
    writeTime(writer, "bytesSent", transfer.bytesSent);
    writeTime(writer, "totalBytes", transfer.totalBytes());
    writer.Key("sendRateMax");
    writer.Double(s.sendRateMax);
    writer.Key("transferFlags");
    writer.Uint(transfer.settings.flags);
    writer.Key("fileFlags");
    writer.StartArray();
    for (uint32_t flags : s.fileFlags)
        writer.Uint(flags);
    writer.EndArray();
    zx::velmorant::writeStringMap(writer, "userData", transfer.settings.userData);
    writer.EndObject();
    return writer.getString();
}

bool readJson(const std::string& path, JsonReader& reader)
{
    std::string text;
    return readWholeFile(path, &text) && reader.parse(text) && reader.root()->kind() == qv::JsonNode::Mapping;
}

} // namespace

TransferRecords::TransferRecords(std::string folder, size_t maxFinished)
    : mFolder(std::move(folder)), mMaxFinished(maxFinished)
{
}

std::string TransferRecords::recordPath(const std::string& transferId) const
{
    return mFolder + "/" + transferId + kRecordSuffix;
}

std::string TransferRecords::manifestPath(const std::string& manifestId) const
{
    return mFolder + "/" + manifestId + kManifestSuffix;
}

// Returns a manifest even when its file cannot be read, with the id and total taken from the
// record, so the transfer can still be listed. Only one that was read enters mSavedManifests,
// which spares it a rewrite and lets removeLocked delete its file.
std::shared_ptr<const Manifest> TransferRecords::loadManifest(const std::string& manifestId, uint64_t totalSize)
{
    auto manifest = std::make_shared<Manifest>();
    manifest->manifestId = manifestId;
    manifest->totalSize = totalSize;
    if (!readManifestFile(manifestPath(manifestId), manifest.get()))
        return manifest;
    manifest->totalSize = totalSize;
    mSavedManifests.insert(manifestId);
    return manifest;
}

std::vector<std::shared_ptr<SendTransfer>> TransferRecords::load(const std::string& stoppedMessage)
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::shared_ptr<SendTransfer>> transfers;
    std::map<std::string, std::shared_ptr<const Manifest>> manifests;
    const uint64_t now = static_cast<uint64_t>(wallClockMicroseconds());
    for (const std::string& id : filesEndingWith(mFolder, kRecordSuffix)) {
        JsonReader reader;
        if (!isPlainId(id) || !readJson(recordPath(id), reader)) {
            LOG_WARNING("The transfer record %s cannot be read; it is left out.", recordPath(id).c_str());
            continue;
        }
        const qv::JsonNode& root = *reader.root();
        auto transfer = std::make_shared<SendTransfer>();
        transfer->transferId = id;
        TransferState s;
        std::string manifestId;
        uint64_t totalBytes = 0;
        uint64_t bytes = 0;
        root.get("owner", transfer->owner);
        root.get("destinationId", transfer->destination.destinationId);
        root.get("transport", transfer->destination.transport);
        root.get("reverse", transfer->destination.reverse);
        root.get("manifestId", manifestId);
        root.get("destinationPath", transfer->settings.destinationPath);
        root.get("sequence", transfer->sequence);
        root.get("requestTime", transfer->requestTime);
        root.get("transferFlags", transfer->settings.flags);
        root.get("userData", transfer->settings.userData);
        root.get("totalBytes", totalBytes);
        root.get("status", s.status);
        root.get("errorMessage", s.errorMessage);
        root.get("urgency", s.urgency);
        root.get("startTime", s.startTime);
        root.get("endTime", s.endTime);
        root.get("sendRateMax", s.sendRateMax);
        root.get("fileFlags", s.fileFlags);
        if (root.get("bytesAcked", bytes))
            transfer->bytesAcked = bytes;
        if (root.get("bytesSent", bytes))
            transfer->bytesSent = bytes;
        if (!isPlainId(manifestId))
            continue;
        // Records that name the same manifest share one object: the first of them loads it, with
        // its own totalBytes, and later ones find it in the map.
        auto& manifest = manifests[manifestId];
        if (!manifest)
            manifest = loadManifest(manifestId, totalBytes);
        transfer->manifest = manifest;
        // A record whose status is not final belongs to a transfer the server stopped in the
        // middle of. An end time already recorded stays; otherwise the end is the time of this
        // load.
        const bool interrupted = !isFinalStatus(s.status);
        if (interrupted) {
            s.status = "error";
            s.errorMessage = stoppedMessage;
            if (s.endTime == kUnsetTime)
                s.endTime = now;
        }
        s.started = true;
        s.queuePosition = 0;
        s.limitedBy.clear();
        transfer->update([&s](TransferState& state) { state = s; });
        transfer->jobDone = true;
        mKept[id] = Kept {transfer->sequence, true, manifestId};
        if (interrupted)
            saveLocked(*transfer);
        transfers.push_back(std::move(transfer));
    }
    // Manifests no kept transfer sends any more are left over from a pruning cut short.
    for (const std::string& id : filesEndingWith(mFolder, kManifestSuffix)) {
        // The map also holds ids whose file failed to load, so a manifest is deleted here just
        // when none of the records accepted above names it.
        if (!manifests.count(id))
            ::unlink(manifestPath(id).c_str());
    }
    pruneLocked();
    std::sort(transfers.begin(), transfers.end(), [](const auto& a, const auto& b) { return a->sequence < b->sequence; });
    return transfers;
}

void TransferRecords::save(const SendTransfer& transfer)
{
    if (!transfer.linkToken.empty() || !transfer.manifest || !isPlainId(transfer.transferId))
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    // Checked under the lock that remove takes: a save that arrives after the removal, say from a
    // transfer still winding down, would otherwise bring the record back.
    if (mDeleted.count(transfer.transferId))
        return;
    saveLocked(transfer);
    pruneLocked();
}

void TransferRecords::saveLocked(const SendTransfer& transfer)
{
    std::string error;
    if (!makePrivateFolder(mFolder, &error)) {
        LOG_ERROR("Transfer records are not kept: %s", error.c_str());
        return;
    }
    // One copy of the state serves both the file and mKept, so the status written and the final
    // flag used for pruning agree even if the transfer moves on meanwhile.
    const TransferState state = transfer.state();
    if (!writePrivateFile(recordPath(transfer.transferId), recordText(transfer, state), &error)) {
        LOG_ERROR("The record of transfer %s is not kept: %s", transfer.transferId.c_str(), error.c_str());
        return;
    }
    // The manifest follows the record because load deletes manifests that no record names. A stop
    // between the two writes leaves a record that is listed without its entries.
    mKept[transfer.transferId] = Kept {transfer.sequence, isFinalStatus(state.status), transfer.manifest->manifestId};
    saveManifestLocked(*transfer.manifest);
}

void TransferRecords::saveManifestLocked(const Manifest& manifest)
{
    // A manifest is written once, however often its transfers are saved. A failed write leaves it
    // out of mSavedManifests, so the next save tries again.
    if (mSavedManifests.count(manifest.manifestId) || !isPlainId(manifest.manifestId)
        || manifest.entries.size() > kMaxKeptManifestEntries)
        return;
    std::string error;
    if (!writePrivateFile(manifestPath(manifest.manifestId), manifestText(manifest), &error)) {
        LOG_ERROR("Manifest %s is not kept: %s", manifest.manifestId.c_str(), error.c_str());
        return;
    }
    mSavedManifests.insert(manifest.manifestId);
}

void TransferRecords::remove(const std::string& transferId)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDeleted.insert(transferId);
    removeLocked(transferId);
}

void TransferRecords::removeLocked(const std::string& transferId)
{
    const auto found = mKept.find(transferId);
    if (found == mKept.end())
        return;
    // Copied because erase destroys the entry that holds it. The entry must go before the search
    // below, or the transfer would count as a user of its own manifest.
    const std::string manifestId = found->second.manifestId;
    mKept.erase(found);
    ::unlink(recordPath(transferId).c_str());
    const bool manifestInUse = std::any_of(mKept.begin(), mKept.end(),
                                           [&](const auto& kept) { return kept.second.manifestId == manifestId; });
    // erase returns 0 for a manifest that was neither saved nor loaded, and then nothing is
    // unlinked; a file left that way goes at a later load, once no record names it.
    if (!manifestInUse && mSavedManifests.erase(manifestId))
        ::unlink(manifestPath(manifestId).c_str());
}

// Keeps the last mMaxFinished ended transfers; running ones are always kept.
void TransferRecords::pruneLocked()
{
    std::vector<std::pair<uint64_t, std::string>> finished;
    for (const auto& [id, kept] : mKept) {
        if (kept.final)
            finished.emplace_back(kept.sequence, id);
    }
    if (finished.size() <= mMaxFinished)
        return;
    // Oldest first by sequence, with the id deciding between equal ones. With mMaxFinished 2 and
    // ended transfers of sequence 4, 7 and 9, excess is 1 and 4 is removed. The list holds copies
    // of the ids, so removeLocked can erase from mKept while the loop runs.
    std::sort(finished.begin(), finished.end());
    const size_t excess = finished.size() - mMaxFinished;
    for (size_t i = 0; i < excess; ++i)
        removeLocked(finished[i].second);
}
