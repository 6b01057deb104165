#pragma once

#include "core/locations/location.h"
#include "core/sendreceive/starttransferrequest.h"
#include "core/sendreceive/watchfolderleg.h"
#include "core/values/filesdata.h"
#include "core/values/watchfolderentry.h"

#include "apiclient/API.h"
#include "apiclient/FileSrcData.h"

#include <boost/filesystem/path.hpp>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

// One queued transfer start of the send and receive page: a drop, a test, a re-send, a link
// download or a watch-folder leg. Kept by shared pointer in the page's current entry, its start
// queue and its map of started transfers. The panels are held weakly: a panel closed while its
// entry waits is simply no longer there.
struct TransferRequestParams {
    TransferRequestParams(QObject* sendingPanel, QObject* receivingPanel, zx::velmorant::SharedApi sendingApi,
                          zx::velmorant::SharedApi receivingApi, const Location::ID& sendLocationId,
                          const Location::ID& recvLocationId, const QList<FilesData>& files,
                          const boost::filesystem::path& destinationFolder, bool keepAfterArrival, int transferFlags);
    TransferRequestParams(const TransferRequestParams&) = delete;
    TransferRequestParams& operator=(const TransferRequestParams&) = delete;

    // The files of a watch-folder leg's set when it has any, else the items.
    int itemCount() const;
    bool hasMappingFiles() const { return leg.mappings && !leg.mappings->empty(); }
    // A test transfer's entry: generated files, kept after arrival, no watch-folder leg.
    bool isTestTransfer() const { return keepAfterArrival && !leg.isLeg() && !files.isEmpty(); }
    // The start request's name without surrounding white space.
    QString displayName() const;

    QPointer<QObject> sendingPanel;
    QPointer<QObject> receivingPanel;
    zx::velmorant::SharedApi sendingApi;
    zx::velmorant::SharedApi receivingApi;
    Location::ID sendLocationId;
    Location::ID recvLocationId;
    QList<FilesData> files;
    QString inclusion;
    QString exclusion;
    // A watch-folder leg's mapping, entry and count; empty for every other start.
    WatchFolderLeg leg;
    boost::filesystem::path destinationFolder;
    bool keepAfterArrival = false;
    QTimer startTimer;
    int transferFlags = 0;
    int symlinkOptions = 1;
    QString urgency = QStringLiteral("medium");
    StartTransferRequestPtr request;
    // The name given to the request; the request keeps it to itself.
    QString requestName;
};

using TransferRequestParamsPtr = std::shared_ptr<TransferRequestParams>;

Q_DECLARE_METATYPE(TransferRequestParamsPtr)
