#pragma once

#include "core/sendreceive/starttransferrequest.h"

// Starts one transfer per file: the sending server first expands the set into single files
// through a temporary manifest, then each file gets its own manifest, destination and transfer.
// Filled with setTransfer or setWatchFolderTransfer. result() gives the last transfer's id and
// is true when every file of the list got its transfer; errorText() then still names a file
// whose manifest failed, so the caller can say that one did not start.
class StartTransferFilesOneByOneRequest : public StartTransferRequest {
    Q_OBJECT
public:
    using StartTransferRequest::StartTransferRequest;

protected:
    void request(zx::velmorant::API& api) override;

private:
    // One manifest per file of the set; failures are recorded and the other files go on.
    std::vector<zx::velmorant::ManifestId> makeSingleManifests(zx::velmorant::API& api);
    // The set the sender expanded the dropped entries into; empty when it could not.
    zx::velmorant::FileDestMapping expandFileSet(zx::velmorant::API& api);
    bool startOne(zx::velmorant::API& api, const zx::velmorant::ManifestId& manifestId);
};

using StartTransferFilesOneByOneRequestPtr = std::shared_ptr<StartTransferFilesOneByOneRequest>;

StartTransferFilesOneByOneRequestPtr makeStartTransferFilesOneByOneRequest(const Location& source);
StartTransferFilesOneByOneRequestPtr makeStartTransferFilesOneByOneRequest(const Location& source, const QString& name);
