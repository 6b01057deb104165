/*
 * Builds the transfers page: outgoing, incoming and combined lists in one stack, above a details
 * pane. Each direction's model passes through its own filter proxy, and the combined list joins
 * those two proxies through column adapters, so a filter on one direction narrows it as well. The
 * constructor makes widgets and proxies first, then details and actions, and setModels needs the
 * actions to exist. Monitor changes are written into the models, after which afterRowsChanged
 * restores the selection and brings filters, page, actions and counts up to date.
 */
#include "ui/transfers/transferswidget.h"

#include "arch/Logger.h"
#include "core/common/statushub.h"
#include "core/monitor/alltransferscolumnproxy.h"
#include "core/monitor/alltransfersproxymodel.h"
#include "core/monitor/overlayicon.h"
#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/recvtransfersproxymodel.h"
#include "core/monitor/transferchanges.h"
#include "core/monitor/transferlistroles.h"
#include "core/monitor/transfersmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/monitor/transfersproxymodel.h"
#include "ui/common/emptylistpage.h"
#include "ui/transfers/actions/transferpageactions.h"
#include "ui/transfers/allitemdelegate.h"
#include "ui/transfers/details/transferdetailspane.h"
#include "ui/transfers/header/transfersheader.h"
#include "ui/transfers/itemdelegate.h"
#include "ui/transfers/recvitemdelegate.h"
#include "ui/transfers/recvtransferdetailswidget.h"
#include "ui/transfers/serversfilter.h"
#include "ui/transfers/transferdetailswidget.h"
#include "ui/transfers/transferstreeview.h"
#include "ui/transfers/transfervaluefilters.h"

#include <QComboBox>
#include <QConcatenateTablesProxyModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

// The lists keep room for four rows (40 pixels each) and their header beside the details pane.
constexpr int kListMinimumHeight = 4 * 40 + 40;

// The values are indexes into mListStack and must follow the order in which createLists adds the
// pages: each list, then its empty page.
enum ListPage { OutgoingList = 0, NoOutgoing, IncomingList, NoIncoming, AllList, NoTransfers };

// The QSettings keys of the saved header states. Under a changed key readSettings finds nothing,
// and users lose their saved column layout.
const char* const kOutgoingHeaderKey = "transfersView/viewHeader2";
const char* const kIncomingHeaderKey = "recvTransfersView/viewHeader";
const char* const kAllHeaderKey = "transfersView/allViewHeader4";

// One width for each model column, 19 here, 15 for incoming and 17 for the combined list.
// hookDefaultLayout compares these sizes with the header's section count, so a column added to a
// model needs a width here too.
const std::vector<int> kOutgoingWidths = {48, 250, 250, 100, 160, 160, 375, 70, 85, 100,
                                          100, 120, 120, 80, 100, 90, 90, 150, 120};
const std::vector<int> kIncomingWidths = {250, 250, 100, 160, 160, 375, 70, 85, 100, 100, 120, 90, 90, 150, 150};
const std::vector<int> kAllWidths = {48, 250, 250, 100, 160, 160, 375, 70, 85, 100, 100, 120, 80, 90, 90, 90, 150};

// Applies a default layout once the header has the list's columns; column 0 stays fixed when
// the list has an in-row button.
void hookDefaultLayout(QHeaderView* header, const std::vector<int>& widths, bool fixedFirst)
{
    QObject::connect(header, &QHeaderView::sectionCountChanged, header, [header, widths, fixedFirst](int, int count) {
        // A header passes through other counts, such as 0 when its model goes away; setting
        // sections that do not exist must be avoided.
        if (count != int(widths.size()))
            return;
        for (int column = 0; column < count; ++column) {
            const bool fixed = fixedFirst && column == 0;
            header->setSectionResizeMode(column, fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
            header->resizeSection(column, widths[size_t(column)]);
        }
    });
}

void ensureDefaultSort(QTreeView* view, int column)
{
    const int section = view->header()->sortIndicatorSection();
    const int columns = view->model() ? view->model()->columnCount() : 0;
    // A sort indicator within the columns is kept. With 19 columns, section 17 stays, while -1 or
    // 19 falls back to the given column, descending.
    if (section < 0 || section >= columns)
        view->sortByColumn(column, Qt::DescendingOrder);
}

// A click on the first column's header sorts by nothing: that column holds the buttons.
void keepFirstColumnUnsorted(QHeaderView* header, QObject* context)
{
    QObject::connect(header, &QHeaderView::sortIndicatorChanged, context, [header](int logicalIndex, Qt::SortOrder order) {
        if (logicalIndex == 0)
            header->setSortIndicator(-1, order);
    });
}

} // namespace

TransfersWidget::TransfersWidget(QWidget* parent, Build build)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TransfersWidget"));
    setWindowTitle(QStringLiteral("Velmorant"));
    // The order matters: the models' step reads the header and the views, and the details step
    // needs the selection made with the models and the stack made with the lists.
    buildForm();
    createLists();
    createModels();
    createDetails();
    // With another build value the caller runs makeOutgoingDetails and then completeBuild itself,
    // and both must be done before setModels.
    if (build == Build::Whole) {
        makeOutgoingDetails();
        completeBuild();
    }
}

void TransfersWidget::makeOutgoingDetails()
{
    mDetailsPane->makeOutgoingDetails();
}

// The actions act on the outgoing details: they come after them.
void TransfersWidget::completeBuild()
{
    mDetailsPane->makeIncomingDetails();
    mActions = new TransferPageActions(mSelection.get(), mDetailsPane->details(), this);
    // The monitor's handlers use mActions and both details widgets, so they are connected once
    // these exist.
    connectMonitor();
    connectActions();
    StatusHub::relay(this);
}

// Defined here because deleting mSelection needs the full TransferSelection type.
TransfersWidget::~TransfersWidget() = default;

TransferShortcuts* TransfersWidget::shortcuts() const
{
    // mActions is created in completeBuild, so this and transferControls may be called only after
    // it.
    return mActions->shortcuts();
}

TransferControls* TransfersWidget::transferControls() const
{
    return mActions->transferControls();
}

void TransfersWidget::buildForm()
{
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    mHeader = new TransfersHeader(this);
    verticalLayout->addWidget(mHeader);

    connect(mHeader->direction(), &QComboBox::currentIndexChanged, this, &TransfersWidget::onDirectionChanged);
    // This can fire onDirectionChanged at once, while the lists and mSelection do not exist yet;
    // that handler returns early because no models are set.
    mHeader->direction()->setCurrentIndex(AllDirection);
    connect(mHeader->serversFilter(), &ServersFilter::locationNamesChanged, this, [this] {
        // The filter exists from construction on, but the models arrive with setModels, so either
        // may still be null here.
        if (mModel)
            refreshAllRows(*mModel);
        if (mRecvModel)
            refreshAllRows(*mRecvModel);
    });
    // Makes Qt emit customContextMenuRequested for the page, which connectActions leads to the
    // actions' menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void TransfersWidget::createLists()
{
    mOutgoingView = new TransfersTreeView(this);
    mOutgoingView->setObjectName(QStringLiteral("outgoingTransfersTree"));
    mOutgoingView->setItemDelegate(new ItemDelegate(mOutgoingView));
    mOutgoingView->setButtonColumn(0);
    mIncomingView = new TransfersTreeView(this);
    mIncomingView->setObjectName(QStringLiteral("incomingTransfersTree"));
    mIncomingView->setItemDelegate(new RecvItemDelegate(mIncomingView));
    // The incoming list keeps the default button column of -1; this one has buttons, though not on
    // its incoming rows.
    mAllView = new TransfersTreeView(this);
    mAllView->setObjectName(QStringLiteral("allTransfersTree"));
    mAllView->setItemDelegate(new AllItemDelegate(mAllView));
    mAllView->setButtonColumn(0);

    mListStack = new QStackedWidget(this);
    mListStack->setObjectName(QStringLiteral("listStack"));
    mListStack->addWidget(mOutgoingView);
    mListStack->addWidget(makeEmptyListPage(tr("There are no outgoing transfers."), mListStack));
    mListStack->addWidget(mIncomingView);
    mListStack->addWidget(makeEmptyListPage(tr("There are no incoming transfers."), mListStack));
    mListStack->addWidget(mAllView);
    mListStack->addWidget(makeEmptyListPage(tr("There are no transfers."), mListStack));
    // Shown until updateListPage first picks a page by direction and row count.
    mListStack->setCurrentIndex(NoOutgoing);
}

void TransfersWidget::createModels()
{
    mProxyModel = new TransfersProxyModel(this);
    mProxyModel->setFilterEnabled(true);
    mRecvProxyModel = new RecvTransfersProxyModel(this);
    mRecvProxyModel->setFilterEnabled(true);
    // The two adapters bring the outgoing and incoming columns to one common set, since
    // QConcatenateTablesProxyModel joins rows by column position.
    mOutgoingColumns = new AllTransfersColumnProxy(this);
    mOutgoingColumns->setOutgoing(true);
    mIncomingColumns = new AllTransfersColumnProxy(this);
    mIncomingColumns->setOutgoing(false);
    mConcatModel = new QConcatenateTablesProxyModel(this);
    mAllProxyModel = new AllTransfersProxyModel(this);
    mAllProxyModel->setSortRole(TransferListRole::Sort);
    mAllProxyModel->setDynamicSortFilter(true);
    mHeader->valueFilters()->setProxies(mProxyModel, mRecvProxyModel);
    // The selection keeps working with these views and the direction box, so all of them must be
    // created before it.
    mSelection = std::make_unique<TransferSelection>(mOutgoingView, mIncomingView, mAllView, mHeader->direction());
    mSelection->setProxies(mProxyModel, mRecvProxyModel);
}

void TransfersWidget::createDetails()
{
    mDetailsPane = new TransferDetailsPane(mSelection.get(), this);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    // 4 * 40 + 40 gives 200 pixels, which the splitter respects because neither part may be
    // collapsed.
    mListStack->setMinimumHeight(kListMinimumHeight);
    splitter->addWidget(mListStack);
    splitter->addWidget(mDetailsPane);
    // Extra height goes to the list; the details pane keeps its size when the window grows.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
    layout()->addWidget(splitter);
}

void TransfersWidget::connectMonitor()
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    // Without a monitor the page still works but gets no updates.
    if (!monitor)
        return;
    connect(monitor, &TransfersMonitor::transfersChanged, this, &TransfersWidget::applyTransferChanges);
    connect(monitor, &TransfersMonitor::newTransferArrival, this,
            [this](const zx::velmorant::TransferId& id) { onTransferArrival(id); });
    // A pending transfer is treated like a new one: it is shown and selected if no outgoing row
    // is.
    connect(monitor, &TransfersMonitor::newPendingTransferArrival, this,
            [this](const zx::velmorant::TransferId& id) { onTransferArrival(id); });
    connect(monitor, &TransfersMonitor::recvTransferPruned, this,
            [this](const zx::velmorant::TransferId& id) { onRecvTransferPruned(id); });
}

// A list's signals reach the page and its actions; a list that had a model drops them first.
void TransfersWidget::disconnectList(TransfersTreeView* view)
{
    // Only these three receivers are dropped, so the connections Qt makes between a view, its
    // header and its model stay. Call this before the view gets its new model: setModel replaces
    // the selection model, and the old one could no longer be reached here.
    for (QObject* receiver : {static_cast<QObject*>(this), static_cast<QObject*>(mActions),
                              static_cast<QObject*>(mDetailsPane)}) {
        view->disconnect(receiver);
        view->header()->disconnect(receiver);
        view->selectionModel()->disconnect(receiver);
    }
}

// The actions follow a list's selection first, then the details pane.
void TransfersWidget::connectList(TransfersTreeView* view, void (TransferDetailsPane::*followSelection)())
{
    // Qt runs slots in the order they were connected, so swapping these two connections would swap
    // that order.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, mActions,
            &TransferPageActions::updateActions);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, mDetailsPane, followSelection);
    connect(view, &QTreeView::doubleClicked, mDetailsPane, &TransferDetailsPane::onRowDoubleClicked);
    connect(view, &QTreeView::clicked, mDetailsPane, &TransferDetailsPane::onRowClicked);
}

void TransfersWidget::setModels(TransfersModel* model, RecvTransfersModel* recvModel)
{
    ZX_VERIFY(model);
    ZX_VERIFY(recvModel);
    // Both models are needed: if either is null nothing is changed, and the page keeps what it
    // had.
    if (!model || !recvModel)
        return;

    // On the first call the proxy has no source and the view no selection model, so there is
    // nothing to disconnect.
    if (mProxyModel->sourceModel())
        disconnectList(mOutgoingView);
    mModel = model;
    mRows.setModel(mModel);
    // The hook comes before setModel, which takes the header from 0 to 19 sections and thereby
    // applies the default widths.
    hookDefaultLayout(mOutgoingView->header(), kOutgoingWidths, true);
    mProxyModel->setSourceModel(mModel);
    mOutgoingView->setModel(mProxyModel);
    // A default order for the time being; readSettings may later restore the one the user saved.
    mOutgoingView->sortByColumn(17, Qt::DescendingOrder);
    connectList(mOutgoingView, &TransferDetailsPane::followOutgoingSelection);
    keepFirstColumnUnsorted(mOutgoingView->header(), this);
    connect(mOutgoingView, &TransfersTreeView::buttonClicked, mActions, &TransferPageActions::onOutgoingButtonClicked);

    if (mRecvProxyModel->sourceModel())
        disconnectList(mIncomingView);
    mRecvModel = recvModel;
    mRecvRows.setModel(mRecvModel);
    // The value filters read both directions, so they are given the models only when both are
    // stored.
    mHeader->valueFilters()->setModels(mModel, mRecvModel);
    hookDefaultLayout(mIncomingView->header(), kIncomingWidths, false);
    mRecvProxyModel->setSourceModel(mRecvModel);
    mIncomingView->setModel(mRecvProxyModel);
    mIncomingView->sortByColumn(13, Qt::DescendingOrder);
    connectList(mIncomingView, &TransferDetailsPane::followIncomingSelection);

    if (mAllProxyModel->sourceModel())
        disconnectList(mAllView);
    // The adapters sit on the filter proxies, not on the models, so rows hidden in a direction's
    // own list are missing from the combined one too.
    mOutgoingColumns->setSourceModel(mProxyModel);
    mIncomingColumns->setSourceModel(mRecvProxyModel);
    // The order of adding sets the row order in the joined model: with 10 outgoing rows, incoming
    // row 0 becomes row 10. mAllProxyModel then sorts across both.
    mConcatModel->addSourceModel(mOutgoingColumns);
    mConcatModel->addSourceModel(mIncomingColumns);
    mAllProxyModel->setOutgoingModel(mModel);
    mAllProxyModel->setSourceModel(mConcatModel);
    mAllView->setModel(mAllProxyModel);
    mAllView->sortByColumn(16, Qt::DescendingOrder);
    connectList(mAllView, &TransferDetailsPane::followAllSelection);
    connect(mAllView, &TransfersTreeView::buttonClicked, mActions, &TransferPageActions::onAllButtonClicked);
    keepFirstColumnUnsorted(mAllView->header(), this);
    hookDefaultLayout(mAllView->header(), kAllWidths, true);
    // From here on the monitor tells only what changes: what it lists already is taken now.
    if (TransfersMonitor* monitor = TransfersMonitor::sSingleton.get()) {
        if (!monitor->transfers()->empty() || !monitor->recvTransfers()->empty())
            syncRows();
    }
}

void TransfersWidget::onDirectionChanged(int)
{
    if (!mModel || !mRecvModel)
        return;
    // The combos are refreshed before the page is chosen, because updateListPage counts filtered
    // rows for the combined list.
    refreshFilterCombos();
    updateListPage();
    mDetailsPane->refresh();
}

void TransfersWidget::refreshFilterCombos()
{
    if (mModel && mRecvModel)
        mHeader->valueFilters()->refreshFilterCombos(mSelection->direction());
}

void TransfersWidget::updateListPage()
{
    ZX_VERIFY(mModel);
    ZX_VERIFY(mRecvModel);
    if (!mModel || !mRecvModel)
        return;
    // The single lists count the model's rows, so a filter that hides all 5 transfers leaves the
    // list itself on screen, just without rows. The combined list counts its filtered rows, and
    // the same filters bring up its empty page.
    switch (mSelection->direction()) {
    case IncomingDirection:
        mListStack->setCurrentIndex(mRecvModel->rowCount() == 0 ? NoIncoming : IncomingList);
        break;
    case AllDirection:
        mListStack->setCurrentIndex(mAllProxyModel->rowCount() == 0 ? NoTransfers : AllList);
        break;
    default:
        mListStack->setCurrentIndex(mModel->rowCount() == 0 ? NoOutgoing : OutgoingList);
        break;
    }
}

void TransfersWidget::syncRows()
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor)
        return;
    // Taken before any row is touched, since the changes below can remove or move the selected
    // rows; afterRowsChanged puts the selection back.
    const TransferSelection::Rows kept = mSelection->rows();
    const monitor::TransfersRef transfers = monitor->transfers();
    // A null list from the monitor counts as an empty one. The callback lets the sync ask the
    // monitor whether an id is still known.
    mRows.sync(transfers ? *transfers : std::vector<std::shared_ptr<monitor::Transfer>>(),
               [monitor](const std::string& id) { return monitor->hasTransfer(id); });
    const monitor::RecvTransfersRef recvTransfers = monitor->recvTransfers();
    mRecvRows.sync(recvTransfers ? *recvTransfers : std::vector<std::shared_ptr<monitor::RecvTransfer>>(),
                   [monitor](const std::string& id) { return monitor->hasRecvTransfer(id); });
    afterRowsChanged(kept);
}

void TransfersWidget::applyTransferChanges(const monitor::TransferChangesRef& changes)
{
    // Changes that arrive before setModels are dropped; setModels then takes the monitor's full
    // lists through syncRows.
    if (!mModel || !mRecvModel || !changes)
        return;
    const TransferSelection::Rows kept = mSelection->rows();
    // Unlike syncRows, this touches just the transfers named in the change set, which keeps a poll
    // cheap in long lists.
    mRows.apply(changes->updated, changes->removed);
    mRecvRows.apply(changes->recvUpdated, changes->recvRemoved);
    afterRowsChanged(kept);
}

void TransfersWidget::afterRowsChanged(const TransferSelection::Rows& kept)
{
    refreshFilterCombos();
    // The selection comes back before the actions update, because they depend on which rows are
    // selected.
    mSelection->reselect(kept);
    updateListPage();
    mActions->updateActions();
    // First the rows that pass the filters, then all outgoing rows: 3 and 10 when a filter hides 7
    // of 10 transfers.
    emit transferCounts(mProxyModel->rowCount(), mModel->rowCount());
}

void TransfersWidget::setDetailsVisible(bool show)
{
    mDetailsPane->setShown(show);
}

void TransfersWidget::onTransferArrival(const std::string& id)
{
    // A row already selected in the outgoing list is left alone, so a new arrival does not pull
    // the user away from it.
    if (mSelection->hasSelectedRow(mOutgoingView))
        return;
    mDetailsPane->details()->showTransfer(id);
    selectTransfer(QString::fromStdString(id));
    mDetailsPane->setCurrentIndex(0);
    mDetailsPane->show();
}

void TransfersWidget::onRecvTransferPruned(const std::string& id)
{
    mDetailsPane->recvDetails()->forgetTransfer(id);
}

void TransfersWidget::selectTransfer(const QString& transferId)
{
    const QPersistentModelIndex index = mRows.rowIndex(transferId);
    // An id without a row gives an invalid index, and before setModels the view has no proxy; in
    // both cases the selection stays as it is.
    if (mOutgoingView->model() != mProxyModel || !index.isValid())
        return;
    const QModelIndex proxyIndex = mProxyModel->mapFromSource(index);
    // The Rows flag widens the single index to the full row, which the view's drawRow requires
    // before it paints the selection edge.
    mOutgoingView->selectionModel()->select(proxyIndex, QItemSelectionModel::ClearAndSelect
                                                            | QItemSelectionModel::Current
                                                            | QItemSelectionModel::Rows);
    revealRow(mOutgoingView, proxyIndex);
    // The combined list is the one on screen: its row is selected too, so that the user sees the
    // transfer and the actions, which read the shown list, act on it.
    if (mSelection->showsAll() && mAllView->model() == mAllProxyModel) {
        // Follows the row up the proxy chain: from the filtered outgoing list to the common
        // columns, to the joined rows, to the combined list's sorted position. A step that does
        // not contain the row yields an invalid index, and the combined list is then left
        // unchanged.
        const QModelIndex allIndex =
            mAllProxyModel->mapFromSource(mConcatModel->mapFromSource(mOutgoingColumns->mapFromSource(proxyIndex)));
        if (allIndex.isValid()) {
            mAllView->selectionModel()->select(allIndex, QItemSelectionModel::ClearAndSelect
                                                             | QItemSelectionModel::Current
                                                             | QItemSelectionModel::Rows);
            revealRow(mAllView, allIndex);
        }
    }
    // Selecting a row that is already selected emits no selectionChanged, so the actions are
    // updated here as well.
    mActions->updateActions();
}

// The selection may open the details pane, which takes its room from the list only when the page
// is laid out again: the row is scrolled to now and once more after that.
void TransfersWidget::revealRow(QTreeView* view, const QModelIndex& index)
{
    view->scrollTo(index);
    // The persistent index follows the row if it moves before the timer fires and turns invalid if
    // it is removed. With the view as context, the call is dropped when the view is destroyed
    // first.
    QTimer::singleShot(0, view, [view, row = QPersistentModelIndex(index)] {
        if (row.isValid())
            view->scrollTo(row);
    });
}

void TransfersWidget::readSettings(const QList<QUuid>& defaultLocations)
{
    QSettings settings;
    const std::pair<QTreeView*, const char*> headers[] = {
        {mOutgoingView, kOutgoingHeaderKey}, {mIncomingView, kIncomingHeaderKey}, {mAllView, kAllHeaderKey}};
    for (const auto& [view, key] : headers) {
        // A list without a saved state keeps its current layout.
        if (settings.contains(key))
            view->header()->restoreState(settings.value(key).toByteArray());
    }
    // Run this after setModels: without a model the column count is 0, every saved sort section
    // looks out of range, and the default replaces it.
    ensureDefaultSort(mOutgoingView, 17);
    ensureDefaultSort(mIncomingView, 13);
    ensureDefaultSort(mAllView, 16);
    mHeader->serversFilter()->readSettings(settings, std::vector<QUuid>(defaultLocations.begin(), defaultLocations.end()));
}

void TransfersWidget::writeSettings()
{
    QSettings settings;
    // saveState holds the order, widths and sort indicator of the sections, so these survive a
    // restart along with the servers filter.
    settings.setValue(kOutgoingHeaderKey, mOutgoingView->header()->saveState());
    settings.setValue(kIncomingHeaderKey, mIncomingView->header()->saveState());
    settings.setValue(kAllHeaderKey, mAllView->header()->saveState());
    mHeader->serversFilter()->writeSettings(settings);
}

void TransfersWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    mHeader->fitDirectionWidth();
    mHeader->serversFilter()->applyMonitoredLocations(false);
    // Sends the counts again on each show, so a listener need not have caught the last row change;
    // before setModels there is nothing to count.
    if (mModel)
        emit transferCounts(mProxyModel->rowCount(), mModel->rowCount());
    mDetailsPane->refresh();
}

void TransfersWidget::connectActions()
{
    // The position arrives in this page's coordinates, not in those of the list under the cursor.
    connect(this, &QWidget::customContextMenuRequested, mActions, &TransferPageActions::showContextMenu);
    connect(mActions, &TransferPageActions::detailsRequested, mDetailsPane, &TransferDetailsPane::showSelected);
    connect(mActions, &TransferPageActions::detailsToggled, mDetailsPane, &TransferDetailsPane::toggle);
    // Connects signal to signal, so users of the page need not know about the actions object.
    connect(mActions, &TransferPageActions::showSendReceivePanel, this, &TransfersWidget::showSendReceivePanel);
}

