#pragma once

#include "core/links/linkchoices.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class CreateUploadLinkDialog;
}
class Location;
class ScrollablePropertyWidget;

// The options of a new shared folder: the address its link carries, the folder, a description,
// how long it lasts, a passphrase and what its holders may do.
class CreateUploadLinkDialog : public QDialog {
    Q_OBJECT
public:
    CreateUploadLinkDialog(QWidget* parent, Location* location, const QString& address,
                           const QString& expectedAddress, const QString& preferredAddress, int apiVersion);
    ~CreateUploadLinkDialog() override;

    UploadPermissions permissions() const;
    // The expiry in seconds (0: none); false while its text cannot be read.
    bool expirySeconds(uint32_t* seconds) const;

    std::unique_ptr<Ui::CreateUploadLinkDialog> ui;

    // The last accepted choices, kept for this run only.
    static QString sLastExpiryText;
    static bool sAllowUploads;
    static bool sAllowDownloads;
    static bool sAllowFileChange;
    static bool sAllowCreateDownloadLinks;
    static bool sAllowCreateWatchFolder;

private:
    void setupAddresses(const QString& address, const QString& expectedAddress, const QString& preferredAddress);
    void setupFields();
    void setupPermissions(int apiVersion);
    void updateOkButton();
    void rememberChoices();

    Location* mLocation;
    ScrollablePropertyWidget* mFrame = nullptr;
};
