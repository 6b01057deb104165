#pragma once

#include "core/serverconfig/serverconfigrequest.h"

#include <QObject>
#include <QString>

#include <memory>

namespace qv {
class JsonNode;
}
class HostLookup;
class QMenu;
class QToolButton;
class QTreeView;
class QWidget;
class TransportRoutesModel;

// The routes part of the server configuration window: reads the server's routes into the table,
// offers the Locations and the default route to add, and tells the commit whether the list changed.
// A Location named by host is looked up on a thread; meanwhile Add Route is disabled.
class TransportRoutesSection : public QObject {
    Q_OBJECT
public:
    TransportRoutesSection(QWidget* section, QTreeView* view, QToolButton* addButton, QToolButton* removeButton,
                           QWidget* dialog);
    ~TransportRoutesSection() override;

    TransportRoutesModel* model() const { return mRoutesModel; }
    QMenu* addRouteMenu() const { return mAddMenu; }
    bool routesAvailable() const { return mRoutesAvailable; }
    bool lookingUp() const { return mLookup != nullptr; }

    void onTransportRoutesObtained(bool success, const QString& message, std::shared_ptr<qv::JsonNode> routesNode);
    // Marks the routes in changes when the table differs from what the server sent.
    void collectTransportRoutes(ServerConfigRequest::ServerStateChanges& changes) const;

    void fillAddRouteMenu();
    void addLocationRoute(const QString& name, const QString& address);
    void addOrSelectRoute(const QString& prefix, const QString& name, int column);
    void removeSelectedRoute();
    void updateRemoveRouteButton();

private:
    void onHostResolved(bool ok, const QString& address, const QString& error);
    void showLookupFailure(const QString& name, const QString& address);
    void setRoutesAvailable(bool available);

    QWidget* mSection;
    QTreeView* mView;
    QToolButton* mAddButton;
    QToolButton* mRemoveButton;
    QWidget* mDialog;
    TransportRoutesModel* mRoutesModel;
    QMenu* mAddMenu;
    bool mRoutesAvailable = false;
    QString mRoutesSignature;
    std::unique_ptr<HostLookup> mLookup;
};
