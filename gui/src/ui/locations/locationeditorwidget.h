#pragma once

#include "core/locations/location.h"
#include "core/values/statusmessage.h"

#include <QList>
#include <QWidget>

class IconToolButton;
class LocationEditorListView;
class QFrame;
class QHBoxLayout;
class QLabel;

// The Location manager page: a header strip with New, Import and Discover above the table of all
// Locations. It owns no data; it turns the user's actions into calls on the Location model and
// into the dialogs of the Locations.
class LocationEditorWidget : public QWidget {
    Q_OBJECT
public:
    explicit LocationEditorWidget(QWidget* parent = nullptr);
    ~LocationEditorWidget() override;

    void restoreHeaderState();
    void saveHeaderState();
    QList<Location::ID> selectedLocationIds() const;

    void duplicateSelectedLocations();
    void exportSelectedLocations();
    void shareLocation(Location::ID id);

    LocationEditorListView* listView() const { return mListView; }
    IconToolButton* newButton() const { return mNewButton; }
    IconToolButton* importButton() const { return mImportButton; }
    IconToolButton* discoverButton() const { return mDiscoverButton; }

signals:
    void createNewLocation();
    void importLocation();
    void discoverLocation();
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

private:
    void buildForm();
    IconToolButton* addHeaderButton(const QString& name, const QString& text, const QString& icon,
                                    const QString& toolTip);
    void addVLine(const QString& name);

    QFrame* mHeaderFrame = nullptr;
    QLabel* mHeaderLabel = nullptr;
    QHBoxLayout* mButtonLayout = nullptr;
    IconToolButton* mNewButton = nullptr;
    IconToolButton* mImportButton = nullptr;
    IconToolButton* mDiscoverButton = nullptr;
    LocationEditorListView* mListView = nullptr;
};
