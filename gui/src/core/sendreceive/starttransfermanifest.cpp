// The start's manifest: the file set it is built from, finding or making it on the sending
// server, its notification text and the check for names that differ only in case.
#include "core/sendreceive/starttransferrequest.h"

#include "core/sendreceive/starttransferrules.h"

#include "apiclient/RemotePath.h"
#include "arch/JsonNode.h"
#include "arch/Logger.h"

#include <QDebug>

#include <algorithm>

using zx::velmorant::API;
using zx::velmorant::APIResponse;
using zx::velmorant::FileSrcData;
using zx::velmorant::ManifestId;
using zx::velmorant::RemotePath;

namespace {

// Converted with fromLatin1 when it is reported, so characters outside Latin-1 would come out
// wrong.
const char kDuplicateWarning[] = "Potential file overwrite issue: Source includes files named the same with different "
                                 "capitalization. Windows will cause those files to overwrite each other.";

std::string lowerCaseKey(const std::string& path)
{
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // pass as ASCII.
    const bool ascii = std::all_of(path.begin(), path.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (!ascii)
        return QString::fromStdString(path).toLower().toStdString();
    std::string lower = path;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

} // namespace

// Maps each file's logicalPath, as the destination, to its path on the source, both normalized
// with the file's type. Two files with the same normalized logicalPath leave one entry, the later
// one.
zx::velmorant::FileDestMappingRef StartTransferRequest::buildFileSet() const
{
    auto set = std::make_shared<zx::velmorant::FileDestMapping>();
    for (const FilesData& file : mFiles) {
        const RemotePath key = zx::velmorant::normalizePath(RemotePath(file.logicalPath.generic_string()), file.type);
        FileSrcData source;
        source.src = zx::velmorant::normalizePath(RemotePath(file.path.generic_string()), file.type);
        source.include = mInclusions;
        source.exclude = mExclusions;
        // A test transfer states the kind and size of its file in the set itself.
        if (mTestTransfer) {
            source.flags = FileSrcData::File;
            source.size = file.size;
        }
        (*set)[key] = std::move(source);
    }
    return set;
}

// Gets the manifest id in one of three ways: from the transfer being reused, from the server's
// list for a download link, or by creating a manifest. Only a newly created one is waited for,
// given its notification text and checked for duplicates here. On false, mErrorText says why.
bool StartTransferRequest::findManifest(API& api, ManifestId& manifestId)
{
    if (mReuseManifest) {
        // Dereferences mTransfer without a test, so mReuseManifest may be set only while a
        // transfer is there.
        manifestId = mTransfer->manifest.manifestId;
    } else if (mFromLink) {
        const uint32_t limit = 1;
        APIResponse response;
        if (!api.sendGetManifests(&limit, &response)) {
            mErrorText = QStringLiteral("Failed to retrieve manifest from download link: %1")
                             .arg(QString::fromStdString(response.message));
            return false;
        }
        // The kind and size are tested before childAt(0), so an answer that is no list, or an
        // empty one, ends in the error text.
        const qv::JsonNode& list = response.returnValue;
        if (list.kind() != qv::JsonNode::Sequence || list.size() == 0
            || !list.childAt(0).get("manifestId", manifestId)) {
            mErrorText = QStringLiteral("Failed to retrieve manifest from download link: no manifest");
            return false;
        }
    } else {
        const zx::velmorant::CopyLinksFlags symlinks = uint32_t(mSymlinkOptions);
        const uint32_t manifestFlags = uint32_t(mManifestFlags);
        APIResponse response;
        const bool made = hasMappings() ? api.sendCreateManifest(mMappings, &symlinks, &response)
                                        : api.sendCreateManifest(buildFileSet(), &symlinks, &response, &manifestFlags);
        if (!made) {
            mErrorText = QStringLiteral("Failed to create manifest: %1").arg(QString::fromStdString(response.message));
            return false;
        }
        response.returnValue.get("manifestId", manifestId);
        // The steps inside need an id to ask about; an empty one skips them and is turned into an
        // error below.
        if (!manifestId.empty()) {
            uint64_t totalFiles = 0;
            if (!waitForManifest(api, manifestId, totalFiles))
                return false;
            setNotification(api, manifestId, totalFiles);
            checkDuplicates(api, manifestId);
        }
    }
    if (manifestId.empty()) {
        // Without this the user would read a network failure for a refusal.
        mErrorText = QStringLiteral("Failed to create manifest: the sending server named no manifest");
        return false;
    }
    return true;
}

// Blocks until the server answers about the manifest. totalFiles is set only on success, and is 0
// when the answer does not carry the count.
bool StartTransferRequest::waitForManifest(API& api, const ManifestId& manifestId, uint64_t& totalFiles)
{
    APIResponse response;
    if (!api.sendWaitForManifest(manifestId, &response)) {
        mErrorText = QStringLiteral("Failed to process source files: %1").arg(QString::fromStdString(response.message));
        return false;
    }
    totalFiles = 0;
    response.returnValue.get("totalFiles", totalFiles);
    return true;
}

// Stores the notification text, built from the first file's destPath, the file count and the
// destination folder. This step cannot fail the start: if the listing is refused or empty, first
// stays empty and the label is made without a name.
void StartTransferRequest::setNotification(API& api, const ManifestId& manifestId, uint64_t totalFiles)
{
    std::string first;
    // One file is asked for only at version 29 or later, or below ten files: version 28 with 9
    // files asks, version 28 with 10 does not.
    if (mSendApiVersion >= 29 || totalFiles < 10) {
        const uint64_t limit = 1;
        APIResponse response;
        const qv::JsonNode* list = api.sendGetManifestFiles(manifestId, &limit, &response)
            ? response.returnValue.childByKey("fileMappings")
            : nullptr;
        if (list && list->kind() == qv::JsonNode::Sequence && list->size() > 0)
            list->childAt(0).get("destPath", first);
    }
    mUserData["notification"] = notificationText(notificationLabel(first, totalFiles), mDestinationFolder).toStdString();
}

// Reads destination paths up to sDuplicateCheckLimit, which bounds both the listing and the memory
// it takes. The result is only a warning, so a failed listing is logged and the start goes on.
void StartTransferRequest::checkDuplicates(API& api, const ManifestId& manifestId)
{
    std::vector<std::string> paths;
    const uint64_t limit = sDuplicateCheckLimit;
    APIResponse response;
    const bool listed = api.sendGetManifestFileDestPaths(
        manifestId, &limit, [&paths](std::string_view path) { paths.emplace_back(path); }, &response);
    if (!listed) {
        LOG_ERROR("Failed to retrieve temporary manifest %s", response.message.c_str());
        // The callback may have added some paths before the failure; a partial list is dropped
        // rather than judged.
        paths.clear();
    } else if (paths.size() >= limit) {
        LOG_INFO("Checked the first %llu files of manifest %s for names that differ only in case; the rest are not "
                 "checked.",
                 static_cast<unsigned long long>(limit), manifestId.c_str());
    }
    reportDuplicates(std::move(paths));
}

void StartTransferRequest::reportDuplicates(std::vector<std::string> paths)
{
    // The search logs its findings in either case; the signal is sent once for the whole list,
    // however many groups there are, and through mOwnerCalls instead of directly from this call.
    if (!findAndLogWindowsDuplicates(std::move(paths)).empty())
        mOwnerCalls.post(
            [this] { emit windowsFileDuplicate(StatusMessage(QString::fromLatin1(kDuplicateWarning))); });
}

// Returns the groups of two or more different paths that share a lower-case key. A.txt, b.txt and
// a.txt sort into the keys a.txt, a.txt, b.txt, which gives one group with A.txt and a.txt.
std::vector<std::vector<std::string>> StartTransferRequest::findAndLogWindowsDuplicates(std::vector<std::string> paths)
{
    // Sorted by the lower-case form, so each group is one run; no tree of the list is built.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(paths.size());
    for (std::string& path : paths)
        keyed.emplace_back(lowerCaseKey(path), std::move(path));
    paths.clear();
    std::sort(keyed.begin(), keyed.end());
    // Removes exact repeats, which the sort has put side by side. The same path listed twice is no
    // case conflict, and would otherwise count as a group of two.
    keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());

    std::vector<std::vector<std::string>> groups;
    // begin and end bound one run of equal keys. end starts one past begin and begin then jumps to
    // it, so the loop moves on even when a run holds a single path.
    for (size_t begin = 0; begin < keyed.size();) {
        size_t end = begin + 1;
        while (end < keyed.size() && keyed[end].first == keyed[begin].first)
            ++end;
        if (end - begin >= 2) {
            std::vector<std::string> group;
            for (size_t i = begin; i < end; ++i)
                group.push_back(std::move(keyed[i].second));
            // The paths are moved out of keyed, but the keys stay intact, and the run comparison
            // needs only those.
            groups.push_back(std::move(group));
        }
        begin = end;
    }

    qDebug().noquote() << "--- Checking for Case-Insensitive (Windows) Duplicates ---";
    for (const std::vector<std::string>& group : groups) {
        qDebug().noquote() << "\n[!] CONFLICT DETECTED - These paths will collide on Windows:";
        for (const std::string& path : group)
            qDebug().noquote() << "    ->" << QString::fromStdString(path);
    }
    if (groups.empty())
        qDebug().noquote() << "No case-insensitive duplicates found. Safe for Windows filesystem.";
    return groups;
}
