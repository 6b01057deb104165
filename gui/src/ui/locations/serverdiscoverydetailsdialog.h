/*
 * Declares the dialog that presents the endpoints of one discovered server; the generated form
 * class is only forward-declared here.
 */
#pragma once

#include "core/locations/serverdiscovery.h"
#include "widgets/src/hideandshowmodaldialog.h"

#include <memory>
#include <vector>

namespace Ui {
class ServerDiscoveryDetailsDialog;
}
class ScrollablePropertyWidget;

// Everything discovery learned about one server: its endpoints and its own description.
class ServerDiscoveryDetailsDialog : public zx::HideAndShowModalDialog {
    Q_OBJECT
public:
    explicit ServerDiscoveryDetailsDialog(QWidget* parent);
    // Defined in the source file, because destroying the unique_ptr needs the complete form class.
    ~ServerDiscoveryDetailsDialog() override;

    void setInfoList(const std::vector<ServerDiscoveryRequest::ServerInfo>& infoList);

    std::unique_ptr<Ui::ServerDiscoveryDetailsDialog> ui;

private:
    ScrollablePropertyWidget* mFrame = nullptr;
};
