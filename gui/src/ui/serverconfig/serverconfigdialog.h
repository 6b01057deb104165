#pragma once

#include "apiclient/SandboxMapping.h"
#include "apiclient/ServerInfo.h"
#include "core/locations/location.h"
#include "core/values/statusmessage.h"
#include "widgets/src/hideandshowmodaldialog.h"

#include <QModelIndex>
#include <QString>

#include <memory>
#include <string>

namespace Ui {
class ServerConfigDialog;
}
namespace qv {
class JsonNode;
}
namespace zx {
class Throbber;
}
class MessageDialog;
class MultiState;
class SandboxMappingsModel;
class ScrollablePropertyWidget;
class ServerConfigRequest;
class TransportRoutesSection;

// Reads and changes one Location's server configuration: external address, transport routes,
// bandwidth and scheduler limits, sandbox mappings, wranglers and the reset of watch folders.
// All server work goes through the dialog's own command queue; Save sends only what differs
// from what was loaded, and a refused commit leaves every marked group to be sent again.
class ServerConfigDialog : public zx::HideAndShowModalDialog {
    Q_OBJECT
public:
    ServerConfigDialog(Location& location, QWidget* parent);
    ~ServerConfigDialog() override;

    // Runs the dialog over parent until it is closed, showing it again after nested dialogs.
    static int run(Location& location, QWidget* parent);

    TransportRoutesSection* routesSection() const { return mRoutesSection; }
    SandboxMappingsModel* sandboxModel() const { return mSandboxModel; }

    void apply();
    void addSandboxMapping();
    void editSandboxMapping(int row, const QModelIndex& parent);
    void editWranglers();
    void resetWatchFolders();
    void showSettings();

signals:
    void mappingUpdated(const zx::velmorant::SandboxMapping* mapping);
    void locationSandboxMappingUpdated(Location::ID id, std::string serverUid);
    void locationWranglerUpdated(Location::ID id);
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

private:
    void setUpPages();
    void setUpFields();
    void createValidators();
    void connectControls();
    void createRequest();

    void showWorking(const QString& text);
    void showError(const QString& message);
    void onServerDataObtained(bool success, const QString& message, std::shared_ptr<qv::JsonNode> serverInfo,
                              std::shared_ptr<qv::JsonNode> sandboxMappings);
    void applyServerInfo(const qv::JsonNode& node, bool fillFields);
    void onServerStateCommitted(bool success, const QString& message);
    void onSandboxMappingUpdated();
    void onWranglersChanged();
    void onWatchFolderReset(bool success, const QString& message);
    void onUpdateUserMapping(zx::velmorant::SandboxMapping& mapping);
    void onDeleteUserMapping(const QString& userName);
    void announceUserMapping(const QString& userName);
    int ask(MessageDialog& question);

    std::unique_ptr<Ui::ServerConfigDialog> mUi;
    Location* mLocation;
    zx::velmorant::ServerInfo mServerInfo;
    ScrollablePropertyWidget* mPropertyWidget = nullptr;
    ServerConfigRequest* mRequest = nullptr;
    SandboxMappingsModel* mSandboxModel = nullptr;
    zx::Throbber* mThrobber = nullptr;
    MultiState* mValidState = nullptr;
    bool mSettingsLoaded = false;
    TransportRoutesSection* mRoutesSection = nullptr;
};
