#pragma once

#include "core/values/statusmessage.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class ConnectLinkDialog;
}
class ScrollablePropertyWidget;

// Shows a ready-to-send message around a connect link and copies it to the clipboard (as HTML and
// as plain text), optionally opening the e-mail client too. It creates nothing on any server.
class ConnectLinkDialog : public QDialog {
    Q_OBJECT
public:
    ConnectLinkDialog(QWidget* parent, const QString& link, const QString& sharedBy, const QString& description);
    ~ConnectLinkDialog() override;

    // The message: names and texts from outside are escaped.
    static QString composeMessage(const QString& link, const QString& sharedBy, const QString& description);

    void copyMessage();

    std::unique_ptr<Ui::ConnectLinkDialog> ui;

signals:
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

private:
    void fitMessageToDocument();

    ScrollablePropertyWidget* mFrame;
};
