#pragma once

#include <QModelIndex>
#include <QString>
#include <QTreeView>

class QMenu;
class QShortcut;
class SandboxMappingsModel;

// The tree of a server's sandbox mappings. A mapping row is edited by the owner's editor (on
// double click or "Edit..."); the Delete key and "Delete" remove the current row from the model.
class SandboxMappingsView : public QTreeView {
    Q_OBJECT
public:
    explicit SandboxMappingsView(QWidget* parent = nullptr);
    ~SandboxMappingsView() override;

    // Sets the model the view works on and shows it.
    void setMappingsModel(SandboxMappingsModel* model);

    // The user of the current row (a user row's own, a mapping row's user); empty without one.
    QString currentUserName() const;
    // The context menu of the current row; null without a current row.
    QMenu* createContextMenu();

signals:
    void mappingEditTriggered(int row, QModelIndex parent);

private:
    bool hasModel() const;
    void deleteCurrent();
    void editCurrent();
    void onDoubleClicked(const QModelIndex& index);
    void onContextMenuRequested(const QPoint& position);

    SandboxMappingsModel* mModel = nullptr;
    QShortcut* mDeleteShortcut;
};
