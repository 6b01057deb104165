#pragma once

#include "core/values/statusmessage.h"

#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace Ui {
class UploadLinkDialog;
}
class ScrollablePropertyWidget;

// The ready-to-send message of a shared folder; copying it can also open a new e-mail for it.
class UploadLinkDialog : public QDialog {
    Q_OBJECT
public:
    UploadLinkDialog(QWidget* parent, const QString& link, const QString& userName, const QString& description,
                     quint64 expiryTime, bool passwordRequired);
    ~UploadLinkDialog() override;

    void copyMessage();

    std::unique_ptr<Ui::UploadLinkDialog> ui;

signals:
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

private:
    const QString mLink;
    ScrollablePropertyWidget* mFrame = nullptr;
};
