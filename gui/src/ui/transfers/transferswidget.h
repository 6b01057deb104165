#pragma once

#include "core/monitor/recvtransfer.h"
#include "core/monitor/transfer.h"
#include "core/values/statusmessage.h"
#include "ui/transfers/rows/transferlistrows.h"
#include "ui/transfers/selection/transferselection.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <string>

class AllTransfersColumnProxy;
class AllTransfersProxyModel;
class QConcatenateTablesProxyModel;
class QStackedWidget;
class QTreeView;
class RecvTransfersModel;
class RecvTransfersProxyModel;
class TransferControls;
class TransferDetailsPane;
class TransferPageActions;
class TransferShortcuts;
class TransfersHeader;
class TransfersModel;
class TransfersProxyModel;
class TransfersTreeView;

namespace monitor {
struct TransferChanges;
using TransferChangesRef = std::shared_ptr<const TransferChanges>;
} // namespace monitor

// The transfers page: outgoing, incoming and combined lists over the monitor's models, the
// header filters and the details pane. The page lays them out and keeps the lists' rows and
// the details pane in step with the monitor; the selection and what acts on it have classes of
// their own.
class TransfersWidget : public QWidget {
    Q_OBJECT
public:
    enum class Build { Whole, InParts };

    // A page built in parts lacks its details pane's widgets, its actions and its monitor
    // connections until makeOutgoingDetails and then completeBuild are called, each cheap enough
    // for a turn of its own.
    explicit TransfersWidget(QWidget* parent = nullptr, Build build = Build::Whole);
    ~TransfersWidget() override;

    void setModels(TransfersModel* model, RecvTransfersModel* recvModel);
    void readSettings(const QList<QUuid>& defaultLocations);
    void writeSettings();
    void selectTransfer(const QString& transferId);
    void setDetailsVisible(bool show);
    void makeOutgoingDetails();
    void completeBuild();

    TransferPageActions* actions() const { return mActions; }
    const TransferSelection& selection() const { return *mSelection; }
    TransferShortcuts* shortcuts() const;
    TransferControls* transferControls() const;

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
    void createLists();
    void createModels();
    void createDetails();
    void connectMonitor();
    void connectActions();
    void connectList(TransfersTreeView* view, void (TransferDetailsPane::*followSelection)());
    void disconnectList(TransfersTreeView* view);
    void revealRow(QTreeView* view, const QModelIndex& index);

    void onDirectionChanged(int index);
    void updateListPage();
    void refreshFilterCombos();

    // Every row from the monitor's lists: when the models are set.
    void syncRows();
    // The rows one publication of the monitor changed, in one pass.
    void applyTransferChanges(const monitor::TransferChangesRef& changes);
    // After the rows changed: the filters, the selection, the list page and the actions.
    void afterRowsChanged(const TransferSelection::Rows& kept);

    void onTransferArrival(const std::string& id);
    void onRecvTransferPruned(const std::string& id);

    TransfersHeader* mHeader = nullptr;
    QStackedWidget* mListStack = nullptr;
    TransferDetailsPane* mDetailsPane = nullptr;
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
    TransferListRows<monitor::Transfer> mRows{1};
    TransferListRows<monitor::RecvTransfer> mRecvRows{0};
    std::unique_ptr<TransferSelection> mSelection;
    TransferPageActions* mActions = nullptr;
};
