/*
 * Fills a transfer start entry from its constructor arguments and derives its item count and
 * display name. The fields not passed in keep their header defaults, such as urgency "medium",
 * until the owner sets them.
 */
#include "core/sendreceive/transferrequestparams.h"

TransferRequestParams::TransferRequestParams(QObject* sendingPanel, QObject* receivingPanel,
                                             zx::velmorant::SharedApi sendingApi, zx::velmorant::SharedApi receivingApi,
                                             const Location::ID& sendLocationId, const Location::ID& recvLocationId,
                                             const QList<FilesData>& files,
                                             const boost::filesystem::path& destinationFolder, bool keepAfterArrival,
                                             int transferFlags)
    : sendingPanel(sendingPanel)
    , receivingPanel(receivingPanel)
    , sendingApi(std::move(sendingApi))
    , receivingApi(std::move(receivingApi))
    , sendLocationId(sendLocationId)
    , recvLocationId(recvLocationId)
    , files(files)
    , destinationFolder(destinationFolder)
    , keepAfterArrival(keepAfterArrival)
    , transferFlags(transferFlags)
{
}

int TransferRequestParams::itemCount() const
{
    // A leg whose mapping set is missing or empty falls back to the item list, so the set is never
    // read through a null pointer.
    return hasMappingFiles() ? int(leg.mappings->size()) : int(files.size());
}

QString TransferRequestParams::displayName() const
{
    // requestName itself keeps its white space; only the returned copy is trimmed.
    return requestName.trimmed();
}
