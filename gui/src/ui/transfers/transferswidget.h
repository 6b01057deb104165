#pragma once

#include "core/values/statusmessage.h"

#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class AllTransfersColumnProxy;
class AllTransfersProxyModel;
class QComboBox;
class QConcatenateTablesProxyModel;
class QItemSelectionModel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QTreeView;
class RecvTransferDetailsWidget;
class RecvTransfersModel;
class RecvTransfersProxyModel;
class ServersFilter;
class TransferControls;
class TransferDetailsWidget;
class TransferShortcuts;
class TransferValueFilters;
class TransfersModel;
class TransfersProxyModel;
class TransfersTreeView;

namespace monitor {
struct Transfer;
struct RecvTransfer;
struct TransferChanges;
using TransferChangesRef = std::shared_ptr<const TransferChanges>;
} // namespace monitor

namespace zx {
class FlagComboBox;
}

// The transfers page: outgoing, incoming and combined lists over the monitor's models, the
// header filters and the details pane.
class TransfersWidget : public QWidget {
    Q_OBJECT
public:
    explicit TransfersWidget(QWidget* parent = nullptr);

    void setModels(TransfersModel* model, RecvTransfersModel* recvModel);
    void readSettings(const QList<QUuid>& defaultLocations);
    void writeSettings();
    void selectTransfer(const QString& transferId);
    void setDetailsVisible(bool show);
    void toggleDetails();

    // The actions on the selected transfers (keys and context menus).
    void updateActions();
    void showOutgoingContextMenu(const QPoint& pos);
    void showIncomingContextMenu(const QPoint& pos);
    void fillOutgoingMenu(QMenu& menu);
    void fillIncomingMenu(QMenu& menu);
    void suspendSelected();
    void resumeSelected();
    void cancelSelected();
    void deleteSelected();
    void retrySelected();
    void openSelected();
    void checkIntegrityOfSelected();
    void downloadSharedFiles();
    std::vector<std::string> selectedOutgoingIds() const;
    std::vector<std::string> selectedIncomingIds() const;

    // The rate and urgency popup of an outgoing row.
    void onOutgoingButtonClicked(const QModelIndex& index);
    void onAllButtonClicked(const QModelIndex& index);
    void showTransferControls(const std::string& id, const QPoint& globalPos);
    void onSendRateChanged(double rate);
    void onUrgencyChanged(const std::string& urgency);

    TransferShortcuts* shortcuts() const { return mShortcuts; }
    TransferControls* transferControls() const { return mTransferControls; }

signals:
    void enableDownloadSharedFiles(bool enable);
    void transferCounts(int showingCount, int allCount);
    void showSendReceivePanel();
    void statusMessage(StatusMessage msg);
    void statusWarning(StatusMessage msg);
    void statusError(StatusMessage msg);
    void statusNotification(StatusMessage msg);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void fitHeaderHeight();
    void fitDirectionWidth();
    void revealRow(QTreeView* view, const QModelIndex& index);
    // The selected rows of the three lists (kind and transfer id of each).
    struct SelectedRows {
        QStringList outgoing;
        QStringList incoming;
        QStringList all;
    };
    SelectedRows selectedRows() const;
    void reselect(const SelectedRows& rows);
    void createLists();
    void createModels();
    void createDetails();
    void connectMonitor();
    void connectActions();
    void onContextMenuRequested(const QPoint& pos);
    std::vector<std::string> selectedIds(TransfersTreeView* view, bool incoming) const;
    bool selectionIsOnlyWeb() const;
    std::string transferIdAt(const QModelIndex& proxyIndex) const;
    bool isIncomingRow(const QModelIndex& allIndex) const;
    void selectRow(QTreeView* view, const QModelIndex& index);

    void onDirectionChanged(int index);
    void updateListPage();
    int currentListKind() const;
    void refreshFilterCombos();

    // Every row from the monitor's lists: when the models are set.
    void syncTransferRows();
    void syncRecvTransferRows();
    // The rows one publication of the monitor changed, in one pass.
    void applyTransferChanges(const monitor::TransferChangesRef& changes);
    void applyTransferRows(const monitor::TransferChanges& changes);
    void applyRecvTransferRows(const monitor::TransferChanges& changes);
    void addTransferRows(std::vector<std::shared_ptr<monitor::Transfer>> transfers);
    void addRecvTransferRows(std::vector<std::shared_ptr<monitor::RecvTransfer>> transfers);
    QPersistentModelIndex rowIndex(const QString& id) const;
    QPersistentModelIndex recvRowIndex(const QString& id) const;

    void onOutgoingSelectionChanged();
    void onIncomingSelectionChanged();
    void onAllSelectionChanged();
    void onOutgoingSortIndicatorChanged(int logicalIndex, Qt::SortOrder order);
    void onAllSortIndicatorChanged(int logicalIndex, Qt::SortOrder order);
    void onRowDoubleClicked();
    void onRowClicked(const QModelIndex& index);
    void onTransferArrival(const std::string& id);
    void onRecvTransferPruned(const std::string& id);

    void showDetails();
    void refreshDetails();
    void showOutgoingDetails(const std::string& id);
    void showIncomingDetails(const std::string& id);
    std::string lastSelectedId(TransfersTreeView* view) const;
    bool hasSelectedRow(TransfersTreeView* view) const;

    zx::FlagComboBox* mServersCombo = nullptr;
    QComboBox* mDirection = nullptr;
    zx::FlagComboBox* mUrgencies = nullptr;
    QScrollArea* mHeaderScrollArea = nullptr;
    ServersFilter* mServersFilter = nullptr;
    TransferValueFilters* mValueFilters = nullptr;

    QStackedWidget* mListStack = nullptr;
    QStackedWidget* mDetailsStack = nullptr;
    TransferDetailsWidget* mDetails = nullptr;
    RecvTransferDetailsWidget* mRecvDetails = nullptr;
    TransfersTreeView* mOutgoingView = nullptr;
    TransfersTreeView* mIncomingView = nullptr;
    TransfersTreeView* mAllView = nullptr;

    TransfersModel* mModel = nullptr;
    RecvTransfersModel* mRecvModel = nullptr;
    TransfersProxyModel* mProxyModel = nullptr;
    RecvTransfersProxyModel* mRecvProxyModel = nullptr;
    AllTransfersColumnProxy* mOutgoingColumns = nullptr;
    AllTransfersColumnProxy* mIncomingColumns = nullptr;
    QConcatenateTablesProxyModel* mConcatModel = nullptr;
    AllTransfersProxyModel* mAllProxyModel = nullptr;
    QHash<QString, QPersistentModelIndex> mRowIndex;
    QHash<QString, QPersistentModelIndex> mRecvRowIndex;
    TransferControls* mTransferControls = nullptr;
    TransferShortcuts* mShortcuts = nullptr;
    std::string mControlsTransferId;
};
