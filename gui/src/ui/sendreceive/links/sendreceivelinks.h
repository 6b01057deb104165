#pragma once

#include "core/common/connection.h"
#include "core/links/linkrequestwait.h"
#include "core/locations/location.h"
#include "core/values/filesdata.h"
#include "core/values/statusmessage.h"
#include "ui/sendreceive/createtransferfromlinkdialog.h"

#include <QList>
#include <QObject>

class LocationPanel;
class QWidget;
class TransferStarts;

// Links on the send and receive page: a received connect, open or download link, and the
// sharing and automation a panel's selection asks for (download and upload links, watch
// folders).
class SendReceiveLinks : public QObject {
    Q_OBJECT
public:
    SendReceiveLinks(TransferStarts* starts, QWidget* page);

    // A connect or shared-folder link adds its Location, or selects the one that matches it
    // (asking first when an open link brings another passphrase).
    bool connectFromLink(const CreateTransferFromLinkDialog::Result& result);
    // Queues the download a link dialog's result describes into the Local Location, once the
    // user has confirmed the link server's identity; true when a start was queued.
    bool startDownloadFromLink(const CreateTransferFromLinkDialog::Result& result);
    // Asks for a download link and queues its download.
    bool downloadSharedFiles();
    // How long a link creation waits for its server.
    void setLinkWaitLimit(int ms) { mLinkWaitLimitMs = ms; }

    // The panel's requests for links and watch folders come here.
    void connectPanel(LocationPanel* panel);

signals:
    void sharedLinkCreated();
    // The panels showing the Location (or, with includeLocal, the Local Location) look again.
    void refreshViews(const Location::ID& id, bool includeLocal);
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);

private:
    bool askToReplacePassphrase(const Location& listed);
    QWidget* dialogParent();
    void onDownloadLinkRequested(LocationPanel* panel, const Location::ID& id, const QList<FilesData>& paths,
                                 const QString& logicalRootPath, const QString& actualAddress,
                                 const QString& expectedAddress, const QString& preferredAddress);
    void onUploadLinkRequested(LocationPanel* panel, const Location::ID& id, const QString& path,
                               const QString& actualAddress, const QString& expectedAddress,
                               const QString& preferredAddress, int apiVersion);
    void onWatchfolderAutomationRequested(LocationPanel* panel, bool optional, const Location::ID& id,
                                          const QString& path);
    void reportLinkOutcome(LocationPanel* panel, int outcome, const QString& text, bool mayExist);

    TransferStarts* mStarts;
    QWidget* mPage;
    int mLinkWaitLimitMs = LinkRequestWait::kDefaultLimitMs;
};
