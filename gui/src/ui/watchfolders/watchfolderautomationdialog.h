#pragma once

#include "core/locations/location.h"
#include "core/values/watchfolderentry.h"

#include <QDialog>
#include <QString>

#include <cstdint>

namespace Ui {
class WatchfolderAutomationDialog;
}
class MultiState;
class ScrollablePropertyWidget;

// Creates a watch-folder automation for a folder of a remote Location, or edits one. In create
// mode OK builds a new entry, hands it to the watch-folders page for pairing and waits for the
// scheduler's answer; in edit mode OK writes the form back into the entry and closes.
class WatchfolderAutomationDialog : public QDialog {
    Q_OBJECT
public:
    enum Mode : int32_t { Create = 0, CreateOptional = 1, Edit = 2 };

    struct Params {
        int32_t mode = Create;
        Location::ID locationId; // the watch Location (create modes)
        QString path;            // the remote folder to watch (create modes)
        WatchFolderEntryPtr entry; // the entry to edit (edit mode)
    };

    WatchfolderAutomationDialog(QWidget* parent, const Params& params);
    ~WatchfolderAutomationDialog() override;

    void onWatchFolderPaired(bool success, const QString& message, const WatchFolderEntryPtr& entry);
    void browseConnectedFolder();
    void onAccept();
    int frequencySeconds() const;
    int expirySeconds() const;

    Ui::WatchfolderAutomationDialog* ui;
    MultiState* mMultiState;
    Params mParams;
    const Location* mLocation = nullptr;
    WatchFolderEntryPtr mEntry;

private:
    void buildFrame(const QString& title);
    void attachValidators();
    void connectControls();
    void fillDirections();
    void showMissingDirections(bool download, bool upload);
    void fillFromParams();
    void acceptEdit();
    void acceptCreate();
    // The form's settings shared by both modes.
    void readCommonFields(WatchFolderEntry& entry) const;
    void setButtonsEnabled(bool enabled);

    ScrollablePropertyWidget* mFrame = nullptr;
};

// Runs the dialog modally over the main window: 0 when it was accepted, 1 otherwise, with the
// message to report.
int createWatchFolderAutomation(const WatchfolderAutomationDialog::Params& params, QString& message);
