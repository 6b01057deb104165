#pragma once

#include "widgets/src/hideandshowmodaldialog.h"

#include <QString>

#include <map>
#include <memory>

namespace Ui {
class WranglerEditDialog;
}
namespace qv {
class JsonNode;
}
namespace zx {
class Throbber;
}
class QMenu;
class QPoint;
class QShortcut;
class ScrollablePropertyWidget;
class ServerConfigRequest;
class WranglersModel;

// Lists a server's wrangler users and groups, adds one by name and deletes the selected ones
// after asking. Every command goes through the configuration window's queue; the list is
// loaded again after each change.
class EditWranglersDialog : public zx::HideAndShowModalDialog {
    Q_OBJECT
public:
    EditWranglersDialog(QWidget* parent, ServerConfigRequest* request);
    ~EditWranglersDialog() override;

    void loadWranglers();
    void addWrangler();
    void deleteSelected();
    // The context menu for the current selection; null when nothing is selected.
    QMenu* createContextMenu();

private:
    void onWranglersObtained(bool success, const QString& message, std::shared_ptr<qv::JsonNode> wranglers);
    void showWranglers(const qv::JsonNode* wranglers);
    void showChangeError(const QString& message);
    void updatePlaceholder(int index);
    void updateDeleteEnabled();
    void showContextMenu(const QPoint& position);

    std::unique_ptr<Ui::WranglerEditDialog> mUi;
    ScrollablePropertyWidget* mScrollWidget;
    WranglersModel* mWranglersModel;
    ServerConfigRequest* mRequest;
    zx::Throbber* mThrobber;
    QShortcut* mRefreshShortcut;
    QShortcut* mDeleteShortcut;
    std::map<QString, bool> mExpanded;
};
