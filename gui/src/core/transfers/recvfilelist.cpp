/*
 * Turns the parallel per-file vectors of an incoming transfer into one shared list of manifest
 * items, with the path vector setting its length and order.
 */
#include "core/transfers/recvfilelist.h"

monitor::ManifestFilesRef recvFileList(const monitor::RecvTransfer& transfer)
{
    auto files = std::make_shared<std::vector<monitor::ManifestItem>>();
    files->reserve(transfer.filePaths.size());
    for (size_t i = 0; i < transfer.filePaths.size(); ++i) {
        monitor::ManifestItem item;
        item.fileSize = i < transfer.fileSizes.size() ? transfer.fileSizes[i] : UINT64_MAX;
        item.destPath = QString::fromStdString(transfer.filePaths[i]);
        // No time is taken from the record, so the field gets the same all-ones value as a missing
        // size.
        item.modificationTime = UINT64_MAX;
        item.transferFileFlags = i < transfer.fileErrors.size() ? transfer.fileErrors[i] : 0;
        files->push_back(std::move(item));
    }
    return files;
}
