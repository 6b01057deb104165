#pragma once

#include "apiclient/API.h"
#include "apiclient/RemotePath.h"
#include "core/browser/connection/models.h"
#include "core/common/connection.h"
#include "core/locations/location.h"
#include "core/values/statusmessage.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>
#include <string>
#include <utility>

class ApiConnectionThread;
class FileBrowserModel;
class LocationModel;
class PairLocationRequest;

// The connection registry of one Location panel: one bundle per Location of the Location model,
// the Location the panel shows (the selected one) and its connection state. It connects and
// disconnects Locations, drops a connection when its Location's connection data change, retries
// a lost connection of the selected remote Location on a timer, and asks the embedded server to
// pair with every remote Location that connects. Everything runs on the GUI thread.
class ApiSelectionModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultReconnectIntervalMs = 5000;
    static constexpr int kReconnectTries = 12;

    explicit ApiSelectionModel(QObject* parent = nullptr);
    ~ApiSelectionModel() override;

    // Set once; connects the model's change signals and fills the registry.
    void setLocationModel(LocationModel* model);
    LocationModel* locationModel() const { return mLocationModel; }
    void populate();

    zx::velmorant::SharedApi selectedApi() const;
    zx::velmorant::SharedApi api(const Location::ID& id) const;
    const Location::ID& selectedId() const { return mSelectedId; }
    Connection state() const { return mState; }
    // The bundle of a Location, or null.
    Models* models(const Location::ID& id);
    FileBrowserModel* fileBrowserModel(const Location::ID& id) const;

    bool selectLocation(const Location::ID& id);
    // Whether a pairing (mode 0) or unpairing (mode 1) request for the Location still runs.
    bool hasPairRequest(const Location::ID& id, int mode) const;

    // Tests shorten the reconnect tick; the timer keeps running.
    void setReconnectInterval(int ms);
    int reconnectInterval() const { return mReconnectTimer.interval(); }

public slots:
    void addLocation(const Location::ID& id);
    void connectLocation(const Location::ID& id);
    void disconnectLocation(const Location::ID& id, const QString& reason, bool clearNavigation);
    void disconnectIfKnown(const Location::ID& id, const QString& reason);
    // The selected browser's connection was lost under a command.
    void onConnectionLost(const Location::ID& id, const QString& reason);
    void onConnected(const Location::ID& id, const std::string& serverUid, bool userSandboxed,
                     zx::velmorant::SharedApi api);
    void onReconnectTimer();
    void onNavigationChanged(const zx::velmorant::RemotePath& path);
    void onLocationAboutToBeDeleted(const Location::ID& id);
    void onSandboxMappingUpdated(const Location::ID& id, const std::string& serverUid);
    void unpairLocation(const Location::ID& id);
    void startPairRequest(const Location::ID& id, int mode);

signals:
    void apiConnectionChanged(Connection state, Location::ID id);
    void fileBrowserModelSelected(FileBrowserModel* fileBrowserModel);
    void savingExpandState(QStringList& fileBrowserState);
    void restoringExpandState(QStringList fileBrowserState);
    void expandRootItem();
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

private:
    // Ordered by id, then mode (0 pair, 1 unpair).
    using PairKey = std::pair<Location::ID, int>;

    void connectLocal(const Location::ID& localId);
    void watchAttempt(const Location::ID& id, ApiConnectionThread* thread);
    void pairWithConnected(const Location& location);
    void cutSelectedConnections();
    void leaveSelected();
    void followSelected(Models& bundle);
    void announceState(Connection state);
    void announceSelected(Models& bundle);
    QString locationText(const Location::ID& id, const QString& what) const;
    bool knows(const Location::ID& id) const;

    LocationModel* mLocationModel = nullptr;
    std::map<Location::ID, Models> mApiMap;
    Location::ID mSelectedId;
    Connection mState = connection_state::NotConnected;
    QTimer mReconnectTimer;
    bool mReconnectPending = false;
    bool mLocalConnectPending = false;
    int mReconnectTriesLeft = 0;
    std::map<PairKey, std::shared_ptr<PairLocationRequest>> mPairRequests;
    // The connections that follow the selected Location's browser model.
    QList<QMetaObject::Connection> mSelectedConnections;
};
