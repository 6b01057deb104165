#pragma once

#include "core/locations/serverdiscovery.h"
#include "widgets/src/hideandshowmodaldialog.h"

#include <QPointer>

#include <memory>

namespace Ui {
class ServerDiscoveryDialog;
}
namespace zx {
class Throbber;
}
class ScrollablePropertyWidget;

// The list of servers found on the local network, one row per server. It searches as soon as it
// opens and again on Refresh; closing it stops the search and waits for it briefly.
class ServerDiscoveryDialog : public zx::HideAndShowModalDialog {
    Q_OBJECT
public:
    explicit ServerDiscoveryDialog(QWidget* parent);
    ~ServerDiscoveryDialog() override;

    std::unique_ptr<Ui::ServerDiscoveryDialog> ui;

private:
    void startDiscovery();
    void showServers(ServerDiscoveryRequest::ServerMapRef servers);

    ScrollablePropertyWidget* mFrame = nullptr;
    zx::Throbber* mThrobber = nullptr;
    QPointer<ServerDiscoveryRequest> mRequest;
};
