#pragma once

#include "core/common/serversettings.h"
#include "core/common/statushub.h"
#include "core/common/troubleshootingswitches.h"
#include "core/values/statusmessage.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class SettingsDialog;
}
class PortValidator;
class QSettings;
class ScrollablePropertyWidget;

// The application settings: the client's own settings, the embedded server's start settings,
// the local server's default transport and three troubleshooting switches for this run. Save
// stores them, applies what can change while running and afterwards names the changes that
// need a restart. The links reset the dialog, import a settings file and export the dialog's
// values into one.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Runs the dialog to its end, with the exports asked for from it and the restart notice;
    // the result of the last exec().
    static int run(QWidget* parent);

    explicit SettingsDialog(QWidget* parent);
    ~SettingsDialog() override;

    // Fills the dialog from an imported file and from the running application. The restart
    // notice still compares with the values loaded from the store.
    void loadSettings(QSettings* settings);
    void writeSettings(QSettings* settings, SettingsWriteMode mode = SettingsWriteMode::WithoutPasswords);
    void resetSettings();
    void importSettings();
    void requestExport();
    void exportSettings();
    void applySettings();

    // Each reports its failure on the status line and gives false.
    bool importSettingsFrom(const QString& path);
    bool exportSettingsTo(const QString& folder, bool includePasswords);

    // The notice for the restart-bound values that differ from the stored ones; empty when none.
    QString restartNoticeText() const;
    bool restartNoticeRequested() const { return mRestartNotice; }
    bool exportRequested() const { return mExportRequested; }
    const QString& currentTransport() const { return mCurrentTransport; }

    // The application object's sleep prevention, which Save switches.
    static void setSleepSuppressor(std::function<void(bool suppressed)> suppressor);

    // Troubleshooting switches for new transfers; never stored.
    static inline bool& sDisableReads = TroubleshootingSwitches::sDisableReads;
    static inline bool& sDisableWrites = TroubleshootingSwitches::sDisableWrites;
    static inline bool& sDisableCheckpoints = TroubleshootingSwitches::sDisableCheckpoints;

    std::unique_ptr<Ui::SettingsDialog> ui;
    ScrollablePropertyWidget* mFrame = nullptr;

signals:
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

private:
    void buildFrame();
    void setUpTransport();
    void setToolTips();
    void setUpReceivePort();
    void updateLinkLabels();
    void connectControls();
    void load(const QSettings& settings, bool fromStore);
    void loadLiveState();
    void applyLiveState();
    void applyTransport();
    bool restartBoundChanged() const;

    PortValidator* mPortValidator = nullptr;
    ServerSettings mServerSettings;
    ServerSettings mStoredServerSettings;
    int mFontSize = 0;
    int mStoredFontSize = 0;
    int mThemeVariant = 0;
    bool mSuppressSleep = true;
    QString mCurrentTransport; // empty means "udp"
    bool mExportRequested = false;
    bool mRestartNotice = false;
};
