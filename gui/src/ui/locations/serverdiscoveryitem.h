#pragma once

#include "core/locations/serverdiscovery.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace Ui {
class ServerDiscoveryItem;
}
class QAction;
class QMenu;

// One found server in the discovery list: what it says about itself, a link to the details and
// a button that adds it as a new Location (with a menu of its endpoints when it has several).
class ServerDiscoveryItem : public QWidget {
    Q_OBJECT
public:
    // infoList holds the server's endpoints and is never empty.
    ServerDiscoveryItem(const std::vector<ServerDiscoveryRequest::ServerInfo>& infoList, QWidget* parent);
    ~ServerDiscoveryItem() override;

    std::unique_ptr<Ui::ServerDiscoveryItem> ui;
    QMenu* addMenu() const { return mAddMenu; }

private:
    void showAlreadyAdded();
    void buildAddMenu();
    void showDetails();
    void addLocation(size_t index);
    void addLocationFromAction(QAction* action);

    std::vector<ServerDiscoveryRequest::ServerInfo> mInfoList;
    QMenu* mAddMenu = nullptr;
};
