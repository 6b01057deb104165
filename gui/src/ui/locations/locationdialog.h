#pragma once

#include "core/locations/location.h"
#include "ui/locations/locationsidetrips.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class LocationDialog;
}
namespace zx {
class Throbber;
}
class MessageDialog;
class MultiState;
class ScrollablePropertyWidget;

// The Location editor: the one door through which a Location is made or changed. It edits its own
// copy and hands the result back through runEditor; the caller stores it.
class LocationDialog : public QDialog {
    Q_OBJECT
public:
    using SideTrip = LocationSideTrips::Trip;
    // Takes a side trip through its seam; the Location manager page uses it too.
    static void runSideTrip(SideTrip trip, const Location& location, QWidget* parent);

    static int runEditor(const Location& location, const QString& currentName, Location* result, int editing,
                         QWidget* parent);

    LocationDialog(const Location& location, const QString& currentName, int editing, QWidget* parent);
    ~LocationDialog() override;

    void fillLocation(Location& target);
    void loadFields();
    bool hasChanges() const;

    std::unique_ptr<Ui::LocationDialog> ui;

signals:
    void identityChanged(bool valid);

private:
    void buildFrame();
    void makeValidators(const QString& currentName);
    void makeLinks();
    void setToolTips();
    void loadServerVersion();
    void onAutoBandwidthToggled(bool on);
    void confirmCancel();
    void requestTest();
    void requestConfig();
    void requestConsole();
    void requestIdentity();
    void runIdentityDialog();
    int ask(MessageDialog& question);
    uint32_t transferFlagsFromBoxes() const;

    // Identity checks.
    void updateIdentityState();
    void autoFetchIdentity(bool hasFocus);
    void onIdentityFetched(qulonglong id, bool success, const QString& value, bool identityNotRequired);
    bool confirmFetchedIdentity(const QString& value);
    void stopIdentityFetch();
    void onAddressTextChanged(const QString& text);
    void onValidateHostClicked();

    ScrollablePropertyWidget* mFrame = nullptr;
    MultiState* mFieldStates;
    int mEditing;
    int mInitialSymlinkIndex = 0;
    QString mIdentity;
    bool mFollowAddress = false;
    bool mAutoFetchIdentity = false;
    QString mFetchAddress;
    QString mFetchPort;
    zx::Throbber* mThrobber = nullptr;
    quint64 mFetchId = 0;
    Location mLocation;
    bool mTestRequested = false;
    bool mIdentityRequested = false;
    bool mConsoleRequested = false;
    bool mConfigRequested = false;
};
