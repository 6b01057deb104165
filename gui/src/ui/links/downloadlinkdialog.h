#pragma once

#include "core/links/webshareinfo.h"
#include "core/values/statusmessage.h"

#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace Ui {
class DownloadLinkDialog;
}
class ScrollablePropertyWidget;

// The ready-to-send message of a download link, with the web link and the app link in rows of
// their own, each with a copy button. It changes nothing on any server.
class DownloadLinkDialog : public QDialog {
    Q_OBJECT
public:
    DownloadLinkDialog(QWidget* parent, const QString& link, const QString& userName, const QString& description,
                       quint64 totalFiles, quint64 totalSize, quint64 expiryTime, bool passwordRequired,
                       const WebShareInfo& web);
    ~DownloadLinkDialog() override;

    void copyMessage();

    std::unique_ptr<Ui::DownloadLinkDialog> ui;

signals:
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showLinks(const WebShareInfo& web);
    void styleCopyButton(QWidget* button);
    void copyLink(const QString& link, const QString& label);
    void fitHeight();

    const QString mLink;
    ScrollablePropertyWidget* mFrame = nullptr;
    bool mShown = false;
};
