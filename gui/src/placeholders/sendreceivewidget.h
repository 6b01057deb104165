#pragma once

#include "placeholders/createtransferfromlinkdialog.h"
#include "values/statusmessage.h"

#include <QList>
#include <QUuid>
#include <QWidget>

class QSplitter;

// Stands in for the send-and-receive page until it is built.
class SendReceiveWidget : public QWidget {
    Q_OBJECT
public:
    explicit SendReceiveWidget(QWidget* parent = nullptr);

    void readSettings();
    QList<QUuid> panelLocations() const;

    // A connect or shared-folder link adds its Location, or selects the one that matches it.
    bool connectFromLink(const CreateTransferFromLinkDialog::Result& result);
    // Starting downloads needs this page's transfer start, which is not built yet: they say so
    // and queue nothing.
    bool startDownloadFromLink(const CreateTransferFromLinkDialog::Result& result);
    bool downloadSharedFiles();

    QSplitter* mSplitter;
    bool mStartTransferImmediately = false;

signals:
    void sharedLinkCreated();
    void uploadToSharedPath();
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

private:
    void reportDownloadsUnavailable();
};
