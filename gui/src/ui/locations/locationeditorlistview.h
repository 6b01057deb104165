#pragma once

#include "core/locations/location.h"
#include "core/values/statusmessage.h"

#include <QTreeView>

class QMenu;
class QShortcut;

// The table of the Location manager page: every Location, sorted, with the keyboard shortcuts and
// the context menu of the page.
class LocationEditorListView : public QTreeView {
    Q_OBJECT
public:
    explicit LocationEditorListView(QWidget* parent = nullptr);
    ~LocationEditorListView() override;

    // The id of the Location shown at index, or a null id.
    static Location::ID idOfIndex(const QModelIndex& index);

    void setupHeader();
    void updateShortcuts();
    void deleteSelectedLocations();
    void newLocation();
    void editCurrentLocation();
    void testCurrentLocation();
    void configureCurrentLocation();
    void showContextMenu(const QPoint& point);
    // The context menu's entries for the current selection; the caller owns the menu.
    QMenu* createContextMenu();

    QShortcut* newShortcut() const { return mNewShortcut; }
    QShortcut* deleteShortcut() const { return mDeleteShortcut; }
    QShortcut* backspaceShortcut() const { return mBackspaceShortcut; }
    QShortcut* editShortcut() const { return mEditShortcut; }
    QShortcut* duplicateShortcut() const { return mDuplicateShortcut; }

signals:
    void requestDuplicateSelectedLocations();
    void requestImportLocations();
    void requestExportSelectedLocations();
    void requestShareSelectedLocation(Location::ID id);
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void createShortcuts();
    QShortcut* makeShortcut(const QKeySequence& key);
    bool askDeletion(const QStringList& names);
    int selectedRowCount() const;
    QWidget* dialogParent();

    QShortcut* mNewShortcut = nullptr;
    QShortcut* mDeleteShortcut = nullptr;
    QShortcut* mBackspaceShortcut = nullptr;
    QShortcut* mEditShortcut = nullptr;
    QShortcut* mDuplicateShortcut = nullptr;
};
