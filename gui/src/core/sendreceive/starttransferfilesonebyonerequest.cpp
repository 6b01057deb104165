/*
 * Runs a start as a series of single-file starts over one connection. After prepare, request turns
 * the file set into one manifest per file and then takes each manifest through startOne, which
 * makes its destination, waits for registration and file processing, and creates the transfer.
 * Failures while making manifests are recorded and passed over, but the first failure in startOne
 * ends the run. mErrorText is shared by these steps, so it can hold a text even when the run
 * succeeds.
 */
#include "core/sendreceive/starttransferfilesonebyonerequest.h"

#include "arch/JsonNode.h"
#include "arch/Logger.h"

#include <QDebug>

using zx::velmorant::API;
using zx::velmorant::APIResponse;
using zx::velmorant::FileDestMapping;
using zx::velmorant::FileSrcData;
using zx::velmorant::ManifestId;

StartTransferFilesOneByOneRequestPtr makeStartTransferFilesOneByOneRequest(const Location& source)
{
    return makeStartTransferFilesOneByOneRequest(source, source.mName);
}

StartTransferFilesOneByOneRequestPtr makeStartTransferFilesOneByOneRequest(const Location& source, const QString& name)
{
    return StartTransferFilesOneByOneRequestPtr(
        new StartTransferFilesOneByOneRequest(name.toStdString(), source.mAddress.toStdString(),
                                              source.mApiControlPort, source.mLogin, source.hostIdentityForCheck(),
                                              source.certificateCheck()),
        AsyncAPIRequest::Deleter());
}

void StartTransferFilesOneByOneRequest::request(API& api)
{
    // Its destructor calls closeReceiver on each way out of request, the early returns included,
    // so a new return needs no cleanup of its own.
    struct ReceiverCloser {
        StartTransferFilesOneByOneRequest* request;
        ~ReceiverCloser() { request->closeReceiver(); }
    } closer{this};

    if (!prepare(api))
        return;
    const std::vector<ManifestId> manifests = makeSingleManifests(api);
    if (manifests.empty()) {
        // An earlier step may have recorded why there are no manifests, and that reason must not
        // be replaced by this general text.
        if (mErrorText.isEmpty())
            mErrorText = QStringLiteral("Failed to create manifest: the source holds no files to transfer");
        return;
    }
    for (const ManifestId& manifestId : manifests) {
        // Stops at the first failure: with three manifests and the second failing, the first
        // transfer is not undone here, the third is not tried and mSuccess is not set.
        if (!startOne(api, manifestId))
            return;
    }
    mSuccess = true;
}

// Lets the sending server walk the dropped entries by making a manifest from them, waiting until
// it is processed, reading its files back and deleting it. Only a refused creation sets
// mErrorText; failures of the later calls are logged.
FileDestMapping StartTransferFilesOneByOneRequest::expandFileSet(API& api)
{
    FileDestMapping expanded;
    const zx::velmorant::CopyLinksFlags symlinks = uint32_t(mSymlinkOptions);
    const uint32_t manifestFlags = uint32_t(mManifestFlags);
    APIResponse made;
    if (!api.sendCreateManifest(buildFileSet(), &symlinks, &made, &manifestFlags)) {
        mErrorText = QStringLiteral("Failed to create manifest: %1").arg(QString::fromStdString(made.message));
        return expanded;
    }
    ManifestId manifestId;
    made.returnValue.get("manifestId", manifestId);
    APIResponse response;
    if (!api.sendWaitForManifest(manifestId, &response))
        LOG_ERROR("Failed to create temporary manifest %s", response.message.c_str());
    APIResponse listing;
    if (!api.sendGetManifestFiles(manifestId, nullptr, &listing))
        LOG_ERROR("Failed to retrieve temporary manifest %s", listing.message.c_str());
    // The manifest was needed only for its listing, which is already held locally, so a failed
    // delete does not spoil the result.
    if (!api.sendDeleteManifest(manifestId, &response))
        LOG_ERROR("Failed to delete temporary manifest %s", response.message.c_str());
    const qv::JsonNode* files = listing.returnValue.childByKey("fileMappings");
    if (!files || files->kind() != qv::JsonNode::Sequence)
        return expanded;
    // An entry without a destPath has no key to be stored under and is passed over; for a repeated
    // destPath the later entry replaces the earlier one.
    for (const qv::JsonNode* entry : files->sequence()) {
        std::string destPath;
        if (!entry->get("destPath", destPath))
            continue;
        FileSrcData source;
        zx::velmorant::readFileSrcData(*entry, source);
        expanded[zx::velmorant::RemotePath(destPath)] = std::move(source);
    }
    return expanded;
}

std::vector<ManifestId> StartTransferFilesOneByOneRequest::makeSingleManifests(API& api)
{
    // Mappings that were set are used as they are; otherwise the entries are expanded on the
    // server first.
    const FileDestMapping set = hasMappings() ? *mMappings : expandFileSet(api);
    if (!hasMappings()) {
        for (const auto& [dest, source] : set) {
            qDebug().noquote().nospace() << "dst_path :- " << QString::fromStdString(dest.string());
            qDebug().noquote().nospace() << "src_path :- " << QString::fromStdString(source.src.string());
        }
    }
    // Names that differ only in case are looked for across the whole set here, because each
    // manifest made below holds a single file and could not show a conflict by itself.
    std::vector<std::string> keys;
    keys.reserve(set.size());
    for (const auto& entry : set)
        keys.push_back(entry.first.genericString());
    reportDuplicates(std::move(keys));

    const zx::velmorant::CopyLinksFlags symlinks = uint32_t(mSymlinkOptions);
    const uint32_t manifestFlags = uint32_t(mManifestFlags);
    std::vector<ManifestId> manifests;
    for (const auto& [dest, source] : set) {
        auto single = std::make_shared<FileDestMapping>();
        single->emplace(dest, source);
        APIResponse response;
        // A refused file does not hold up the rest: of three files with the second refused, two
        // manifests can still come back, with mErrorText telling of the refusal. A further refusal
        // overwrites that text.
        if (!api.sendCreateManifest(single, &symlinks, &response, &manifestFlags)) {
            mErrorText = QStringLiteral("Failed to create manifest: %1").arg(QString::fromStdString(response.message));
            continue;
        }
        ManifestId manifestId;
        if (response.returnValue.get("manifestId", manifestId) && !manifestId.empty())
            manifests.push_back(manifestId);
    }
    return manifests;
}

bool StartTransferFilesOneByOneRequest::startOne(API& api, const ManifestId& manifestId)
{
    // The same port goes to the destination and to the transport check, so it is read once for
    // this file.
    const uint16_t port = receiverPort();
    DestinationState destination;
    if (!createDestination(api, port, destination))
        return false;
    checkTransport(api, destination, port);
    if (!waitForRegistration(api, destination))
        return false;
    noteSendBuffer(destination);
    uint64_t totalFiles = 0;
    if (!waitForManifest(api, manifestId, totalFiles))
        return false;
    setNotification(api, manifestId, totalFiles);
    addUserData();
    std::string target;
    // The folder step fills target and must succeed first; if it fails, the && keeps
    // createTransfer from running.
    return prepareTargetFolder(target) && createTransfer(api, destination, manifestId, target);
}
