#include "ui/transfers/transferswidget.h"

#include "arch/Logger.h"
#include "core/common/seam.h"
#include "core/common/statushub.h"
#include "core/monitor/alltransferscolumnproxy.h"
#include "core/monitor/alltransfersproxymodel.h"
#include "core/monitor/overlayicon.h"
#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/recvtransfersproxymodel.h"
#include "core/monitor/transferlistroles.h"
#include "core/monitor/transfersmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/monitor/transfersproxymodel.h"
#include "core/transfers/transferresender.h"
#include "ui/common/emptylistpage.h"
#include "ui/transfers/allitemdelegate.h"
#include "ui/transfers/itemdelegate.h"
#include "ui/transfers/recvitemdelegate.h"
#include "ui/transfers/recvtransferdetailswidget.h"
#include "ui/transfers/serversfilter.h"
#include "ui/transfers/transferactiondialogs.h"
#include "ui/transfers/transfercontrols.h"
#include "ui/transfers/transferdetailswidget.h"
#include "ui/transfers/transfershortcuts.h"
#include "ui/transfers/transferstreeview.h"
#include "ui/transfers/transfervaluefilters.h"
#include "widgets/src/apptheme.h"
#include "widgets/src/flagcombobox.h"

#include <QComboBox>
#include <QConcatenateTablesProxyModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int kHeaderHeight = 45;
constexpr int kDirectionMinimumWidth = 90;
constexpr int kHeaderComboMinimumWidth = 100;
constexpr int kIncomingDirection = 1;
constexpr int kAllDirection = 2;
// The lists keep room for four rows (40 pixels each) and their header beside the details pane.
constexpr int kListMinimumHeight = 4 * 40 + 40;

enum ListPage { OutgoingList = 0, NoOutgoing, IncomingList, NoIncoming, AllList, NoTransfers };

const char* const kOutgoingHeaderKey = "transfersView/viewHeader2";
const char* const kIncomingHeaderKey = "recvTransfersView/viewHeader";
const char* const kAllHeaderKey = "transfersView/allViewHeader4";

const std::vector<int> kOutgoingWidths = {48, 250, 250, 100, 160, 160, 375, 70, 85, 100,
                                          100, 120, 120, 80, 100, 90, 90, 150, 120};
const std::vector<int> kIncomingWidths = {250, 250, 100, 160, 160, 375, 70, 85, 100, 100, 120, 90, 90, 150, 150};
const std::vector<int> kAllWidths = {48, 250, 250, 100, 160, 160, 375, 70, 85, 100, 100, 120, 80, 90, 90, 90, 150};

QFrame* verticalLine(const char* name, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

zx::FlagComboBox* headerCombo(const char* name, QWidget* parent)
{
    auto* combo = new zx::FlagComboBox(parent);
    combo->setObjectName(name);
    // A filter may shrink below its longest text (which it elides), so that the search box at the
    // end of the header stays whole on a page 1300 pixels wide.
    combo->setMinimumWidth(kHeaderComboMinimumWidth);
    combo->setProperty("headerStyle", true);
    return combo;
}

// Applies a default layout once the header has the list's columns; column 0 stays fixed when
// the list has an in-row button.
void hookDefaultLayout(QHeaderView* header, const std::vector<int>& widths, bool fixedFirst)
{
    QObject::connect(header, &QHeaderView::sectionCountChanged, header, [header, widths, fixedFirst](int, int count) {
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
    if (section < 0 || section >= columns)
        view->sortByColumn(column, Qt::DescendingOrder);
}

QModelIndex lastSelectedRow(QTreeView* view)
{
    if (!view->selectionModel())
        return {};
    const QModelIndexList rows = view->selectionModel()->selectedRows(0);
    return rows.isEmpty() ? QModelIndex() : rows.last();
}

// A row of a list as its kind (incoming or not) and transfer id.
QString rowKey(const QModelIndex& index)
{
    return QString::number(index.data(TransferListRole::Incoming).toInt()) + QLatin1Char(':')
        + index.data(TransferListRole::TransferId).toString();
}

QStringList selectedRowKeys(QTreeView* view)
{
    QStringList keys;
    if (view->selectionModel()) {
        for (const QModelIndex& row : view->selectionModel()->selectedRows(0))
            keys.append(rowKey(row));
    }
    return keys;
}

// Selects again the rows of keys that the list shows, when the selection lost some of them.
void reselectRows(QTreeView* view, const QStringList& keys)
{
    if (keys.isEmpty() || !view->model() || selectedRowKeys(view) == keys)
        return;
    QItemSelection rows;
    QModelIndex current;
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!keys.contains(rowKey(index)))
            continue;
        rows.select(index, index);
        if (rowKey(index) == keys.last())
            current = index;
    }
    if (rows.isEmpty())
        return;
    view->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (current.isValid())
        view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

} // namespace

TransfersWidget::TransfersWidget(QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TransfersWidget"));
    setWindowTitle(QStringLiteral("Velmorant"));
    buildForm();
    createLists();
    createModels();
    mTransferControls = new TransferControls(this);
    createDetails();
    connectMonitor();
    connectActions();
    StatusHub::relay(this);
}

void TransfersWidget::buildForm()
{
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    mHeaderScrollArea = new QScrollArea(this);
    mHeaderScrollArea->setObjectName(QStringLiteral("headerScrollArea"));
    mHeaderScrollArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    mHeaderScrollArea->setMinimumHeight(kHeaderHeight);
    mHeaderScrollArea->setFrameShape(QFrame::NoFrame);
    mHeaderScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mHeaderScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mHeaderScrollArea->setWidgetResizable(true);
    auto* contents = new QWidget(mHeaderScrollArea);
    contents->setObjectName(QStringLiteral("headerScrollContents"));
    contents->setAutoFillBackground(false);
    mHeaderScrollArea->viewport()->setAutoFillBackground(false);
    auto* contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setObjectName(QStringLiteral("headerScrollLayout"));
    contentsLayout->setSpacing(0);
    contentsLayout->setContentsMargins(0, 0, 0, 0);

    auto* frame = new QFrame(contents);
    frame->setObjectName(QStringLiteral("headerFrame"));
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    frame->setFixedHeight(kHeaderHeight);
    AppTheme::applyStyleSheet(frame,
                              QStringLiteral("#headerFrame { padding: 0px; border: none; background-color: $UI_6; }"));
    contentsLayout->addWidget(frame);
    mHeaderScrollArea->setWidget(contents);
    verticalLayout->addWidget(mHeaderScrollArea);

    auto* row = new QHBoxLayout(frame);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(10);
    row->setContentsMargins(10, 0, 20, 0);
    auto* headerLabel = new QLabel(tr("TRANSFERS    "), frame);
    headerLabel->setObjectName(QStringLiteral("headerLabel"));
    headerLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    headerLabel->setMinimumWidth(80);
    headerLabel->setProperty("headerStyle", false);
    row->addWidget(headerLabel);
    row->addWidget(verticalLine("line_5", frame));
    mServersCombo = headerCombo("allServers", frame);
    mServersCombo->setMaximumWidth(640);
    row->addWidget(mServersCombo);
    mDirection = new QComboBox(frame);
    mDirection->setObjectName(QStringLiteral("direction"));
    mDirection->addItems({tr("Outgoing"), tr("Incoming"), tr("All")});
    mDirection->setMinimumWidth(kDirectionMinimumWidth);
    mDirection->setMaximumWidth(640);
    mDirection->setProperty("headerStyle", true);
    row->addWidget(mDirection);
    row->addWidget(verticalLine("line_4", frame));
    TransferValueFilters::Combos combos;
    combos.sources = headerCombo("allSources", frame);
    combos.destinations = headerCombo("allDestinations", frame);
    combos.statuses = headerCombo("allStatuses", frame);
    combos.urgencies = mUrgencies = headerCombo("allUrgencies", frame);
    combos.users = headerCombo("allUsers", frame);
    for (zx::FlagComboBox* combo : {combos.sources, combos.destinations, combos.statuses, combos.urgencies, combos.users})
        row->addWidget(combo);
    row->addWidget(verticalLine("line_3", frame));
    auto* resetButton = new QToolButton(frame);
    resetButton->setObjectName(QStringLiteral("resetViewButton"));
    resetButton->setText(tr("Reset View"));
    resetButton->setMinimumHeight(30);
    row->addWidget(resetButton);
    auto* search = new QLineEdit(frame);
    search->setObjectName(QStringLiteral("filter"));
    search->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    search->setMinimumWidth(110);
    search->setMaximumWidth(300);
    search->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    search->setClearButtonEnabled(true);
    search->setProperty("headerStyle", true);
    row->addWidget(search);

    connect(mHeaderScrollArea->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &TransfersWidget::fitHeaderHeight);
    fitHeaderHeight();
    connect(mDirection, &QComboBox::currentIndexChanged, this, &TransfersWidget::onDirectionChanged);
    mDirection->setCurrentIndex(kAllDirection);

    mServersFilter = new ServersFilter(mServersCombo, this);
    connect(mServersFilter, &ServersFilter::locationNamesChanged, this, [this] {
        if (mModel)
            refreshAllRows(*mModel);
        if (mRecvModel)
            refreshAllRows(*mRecvModel);
    });
    mValueFilters = new TransferValueFilters(combos, search, this);
    connect(resetButton, &QToolButton::clicked, mValueFilters, &TransferValueFilters::resetView);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

// An explicit minimum width lets a crowded header squeeze the combo below what its items need;
// the minimum follows the widest item in the styled font.
void TransfersWidget::fitDirectionWidth()
{
    mDirection->ensurePolished();
    mDirection->setMinimumWidth(std::max(kDirectionMinimumWidth, mDirection->sizeHint().width()));
}

void TransfersWidget::fitHeaderHeight()
{
    const QScrollBar* bar = mHeaderScrollArea->horizontalScrollBar();
    const int extra = bar->maximum() != bar->minimum() ? bar->sizeHint().height() : 0;
    mHeaderScrollArea->setFixedHeight(kHeaderHeight + extra);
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
    mListStack->setCurrentIndex(NoOutgoing);
}

void TransfersWidget::createModels()
{
    mProxyModel = new TransfersProxyModel(this);
    mProxyModel->setFilterEnabled(true);
    mRecvProxyModel = new RecvTransfersProxyModel(this);
    mRecvProxyModel->setSortRole(TransferListRole::Sort);
    mRecvProxyModel->setFilterEnabled(true);
    mOutgoingColumns = new AllTransfersColumnProxy(this);
    mOutgoingColumns->setOutgoing(true);
    mIncomingColumns = new AllTransfersColumnProxy(this);
    mIncomingColumns->setOutgoing(false);
    mConcatModel = new QConcatenateTablesProxyModel(this);
    mAllProxyModel = new AllTransfersProxyModel(this);
    mAllProxyModel->setSortRole(TransferListRole::Sort);
    mAllProxyModel->setDynamicSortFilter(true);
    mValueFilters->setProxies(mProxyModel, mRecvProxyModel);
}

void TransfersWidget::createDetails()
{
    mDetailsStack = new QStackedWidget(this);
    mDetailsStack->setObjectName(QStringLiteral("detailsStack"));
    mDetailsStack->hide();
    mDetails = new TransferDetailsWidget(this);
    mRecvDetails = new RecvTransferDetailsWidget(this);
    connect(mDetails, &TransferDetailsWidget::closeBtnClicked, mDetailsStack, &QWidget::hide);
    connect(mRecvDetails, &RecvTransferDetailsWidget::closeBtnClicked, mDetailsStack, &QWidget::hide);
    mDetailsStack->addWidget(mDetails);
    mDetailsStack->addWidget(mRecvDetails);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    mListStack->setMinimumHeight(kListMinimumHeight);
    splitter->addWidget(mListStack);
    splitter->addWidget(mDetailsStack);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
    layout()->addWidget(splitter);
}

void TransfersWidget::connectMonitor()
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor)
        return;
    connect(monitor, &TransfersMonitor::transfersChanged, this, &TransfersWidget::applyTransferChanges);
    connect(monitor, &TransfersMonitor::newTransferArrival, this,
            [this](const zx::velmorant::TransferId& id) { onTransferArrival(id); });
    connect(monitor, &TransfersMonitor::newPendingTransferArrival, this,
            [this](const zx::velmorant::TransferId& id) { onTransferArrival(id); });
    connect(monitor, &TransfersMonitor::recvTransferPruned, this,
            [this](const zx::velmorant::TransferId& id) { onRecvTransferPruned(id); });
}

void TransfersWidget::setModels(TransfersModel* model, RecvTransfersModel* recvModel)
{
    ZX_VERIFY(model);
    ZX_VERIFY(recvModel);
    if (!model || !recvModel)
        return;

    if (mProxyModel->sourceModel()) {
        mOutgoingView->disconnect(this);
        mOutgoingView->header()->disconnect(this);
        mOutgoingView->selectionModel()->disconnect(this);
    }
    mModel = model;
    hookDefaultLayout(mOutgoingView->header(), kOutgoingWidths, true);
    mProxyModel->setSourceModel(mModel);
    mOutgoingView->setModel(mProxyModel);
    mOutgoingView->sortByColumn(17, Qt::DescendingOrder);
    connect(mOutgoingView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TransfersWidget::onOutgoingSelectionChanged);
    connect(mOutgoingView->header(), &QHeaderView::sortIndicatorChanged, this,
            &TransfersWidget::onOutgoingSortIndicatorChanged);
    connect(mOutgoingView, &TransfersTreeView::buttonClicked, this, &TransfersWidget::onOutgoingButtonClicked);
    connect(mOutgoingView, &QTreeView::doubleClicked, this, &TransfersWidget::onRowDoubleClicked);
    connect(mOutgoingView, &QTreeView::clicked, this, &TransfersWidget::onRowClicked);

    if (mRecvProxyModel->sourceModel()) {
        mIncomingView->disconnect(this);
        mIncomingView->header()->disconnect(this);
        mIncomingView->selectionModel()->disconnect(this);
    }
    mRecvModel = recvModel;
    mValueFilters->setModels(mModel, mRecvModel);
    hookDefaultLayout(mIncomingView->header(), kIncomingWidths, false);
    mRecvProxyModel->setSourceModel(mRecvModel);
    mIncomingView->setModel(mRecvProxyModel);
    mIncomingView->sortByColumn(13, Qt::DescendingOrder);
    connect(mIncomingView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TransfersWidget::onIncomingSelectionChanged);
    connect(mIncomingView, &QTreeView::doubleClicked, this, &TransfersWidget::onRowDoubleClicked);
    connect(mIncomingView, &QTreeView::clicked, this, &TransfersWidget::onRowClicked);

    if (mAllProxyModel->sourceModel()) {
        mAllView->disconnect(this);
        mAllView->header()->disconnect(this);
        mAllView->selectionModel()->disconnect(this);
    }
    mOutgoingColumns->setSourceModel(mProxyModel);
    mIncomingColumns->setSourceModel(mRecvProxyModel);
    mConcatModel->addSourceModel(mOutgoingColumns);
    mConcatModel->addSourceModel(mIncomingColumns);
    mAllProxyModel->setOutgoingModel(mModel);
    mAllProxyModel->setSourceModel(mConcatModel);
    mAllView->setModel(mAllProxyModel);
    mAllView->sortByColumn(16, Qt::DescendingOrder);
    connect(mAllView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TransfersWidget::onAllSelectionChanged);
    connect(mAllView, &TransfersTreeView::buttonClicked, this, &TransfersWidget::onAllButtonClicked);
    connect(mAllView, &QTreeView::doubleClicked, this, &TransfersWidget::onRowDoubleClicked);
    connect(mAllView, &QTreeView::clicked, this, &TransfersWidget::onRowClicked);
    connect(mAllView->header(), &QHeaderView::sortIndicatorChanged, this, &TransfersWidget::onAllSortIndicatorChanged);
    hookDefaultLayout(mAllView->header(), kAllWidths, true);
    // From here on the monitor tells only what changes: what it lists already is taken now.
    if (TransfersMonitor* monitor = TransfersMonitor::sSingleton.get()) {
        if (!monitor->transfers()->empty())
            syncTransferRows();
        if (!monitor->recvTransfers()->empty())
            syncRecvTransferRows();
    }
}

void TransfersWidget::onOutgoingSortIndicatorChanged(int logicalIndex, Qt::SortOrder order)
{
    if (logicalIndex == 0)
        mOutgoingView->header()->setSortIndicator(-1, order);
}

void TransfersWidget::onAllSortIndicatorChanged(int logicalIndex, Qt::SortOrder order)
{
    if (logicalIndex == 0)
        mAllView->header()->setSortIndicator(-1, order);
}

void TransfersWidget::onDirectionChanged(int index)
{
    mUrgencies->setVisible(index != kIncomingDirection);
    if (!mModel || !mRecvModel)
        return;
    refreshFilterCombos();
    updateListPage();
    refreshDetails();
}

void TransfersWidget::refreshFilterCombos()
{
    if (mModel && mRecvModel)
        mValueFilters->refreshFilterCombos(mDirection->currentIndex());
}

void TransfersWidget::updateListPage()
{
    ZX_VERIFY(mModel);
    ZX_VERIFY(mRecvModel);
    if (!mModel || !mRecvModel)
        return;
    switch (mDirection->currentIndex()) {
    case kIncomingDirection:
        mListStack->setCurrentIndex(mRecvModel->rowCount() == 0 ? NoIncoming : IncomingList);
        break;
    case kAllDirection:
        mListStack->setCurrentIndex(mAllProxyModel->rowCount() == 0 ? NoTransfers : AllList);
        break;
    default:
        mListStack->setCurrentIndex(mModel->rowCount() == 0 ? NoOutgoing : OutgoingList);
        break;
    }
}

int TransfersWidget::currentListKind() const
{
    const int direction = mDirection->currentIndex();
    if (direction == kIncomingDirection)
        return 1;
    if (direction != kAllDirection)
        return 0;
    const QModelIndex last = lastSelectedRow(mAllView);
    return last.isValid() && last.data(TransferListRole::Incoming).toInt() == 1 ? 1 : 0;
}

void TransfersWidget::syncTransferRows()
{
    if (!mModel) {
        ZX_ASSERT_TEXT(mModel, "TransferWidget has no model");
        return;
    }
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor)
        return;
    const SelectedRows kept = selectedRows();
    const monitor::TransfersRef transfers = monitor->transfers();
    if (transfers) {
        std::vector<std::pair<int, std::shared_ptr<monitor::Transfer>>> updates;
        std::vector<std::shared_ptr<monitor::Transfer>> added;
        updates.reserve(transfers->size());
        for (const auto& transfer : *transfers) {
            const QPersistentModelIndex index = rowIndex(QString::fromStdString(transfer->transferId));
            if (index.isValid())
                updates.emplace_back(index.row(), transfer);
            else
                added.push_back(transfer);
        }
        mModel->updateRows(std::move(updates));
        addTransferRows(std::move(added));
    }
    // The list's ids are distinct and each has a row now: as many rows as ids means none is gone.
    const qsizetype listed = transfers ? qsizetype(transfers->size()) : 0;
    const QList<QString> ids = mRowIndex.size() == listed ? QList<QString>() : mRowIndex.keys();
    for (const QString& id : ids) {
        const QPersistentModelIndex index = mRowIndex.value(id);
        if (monitor->hasTransfer(id.toStdString()) || !index.isValid())
            continue;
        mModel->removeRows(index.row(), 1);
        mRowIndex.remove(id);
        updateListPage();
    }
    refreshFilterCombos();
    reselect(kept);
    updateListPage();
    updateActions();
    emit transferCounts(mProxyModel->rowCount(), mModel->rowCount());
}

void TransfersWidget::syncRecvTransferRows()
{
    if (!mRecvModel) {
        ZX_ASSERT_TEXT(mRecvModel, "TransferWidget has no incoming model");
        return;
    }
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor)
        return;
    const SelectedRows kept = selectedRows();
    if (const monitor::RecvTransfersRef transfers = monitor->recvTransfers()) {
        std::vector<std::pair<int, std::shared_ptr<monitor::RecvTransfer>>> updates;
        std::vector<std::shared_ptr<monitor::RecvTransfer>> added;
        updates.reserve(transfers->size());
        for (const auto& transfer : *transfers) {
            const QPersistentModelIndex index = recvRowIndex(QString::fromStdString(transfer->transferId));
            if (index.isValid())
                updates.emplace_back(index.row(), transfer);
            else
                added.push_back(transfer);
        }
        mRecvModel->updateRows(std::move(updates));
        addRecvTransferRows(std::move(added));
    }
    const QList<QString> ids = mRecvRowIndex.keys();
    for (const QString& id : ids) {
        const QPersistentModelIndex index = mRecvRowIndex.value(id);
        if (monitor->hasRecvTransfer(id.toStdString()) || !index.isValid())
            continue;
        mRecvModel->removeRows(index.row(), 1);
        mRecvRowIndex.remove(id);
        updateListPage();
    }
    refreshFilterCombos();
    reselect(kept);
    updateListPage();
    updateActions();
}

void TransfersWidget::applyTransferChanges(const monitor::TransferChangesRef& changes)
{
    if (!mModel || !mRecvModel || !changes)
        return;
    const SelectedRows kept = selectedRows();
    applyTransferRows(*changes);
    applyRecvTransferRows(*changes);
    refreshFilterCombos();
    reselect(kept);
    updateListPage();
    updateActions();
    emit transferCounts(mProxyModel->rowCount(), mModel->rowCount());
}

void TransfersWidget::applyTransferRows(const monitor::TransferChanges& changes)
{
    std::vector<std::pair<int, std::shared_ptr<monitor::Transfer>>> updates;
    std::vector<std::shared_ptr<monitor::Transfer>> added;
    updates.reserve(changes.updated.size());
    for (const auto& transfer : changes.updated) {
        const QPersistentModelIndex index = rowIndex(QString::fromStdString(transfer->transferId));
        if (index.isValid())
            updates.emplace_back(index.row(), transfer);
        else
            added.push_back(transfer);
    }
    mModel->updateRows(std::move(updates));
    addTransferRows(std::move(added));
    for (const std::string& removed : changes.removed) {
        const QString id = QString::fromStdString(removed);
        const QPersistentModelIndex index = mRowIndex.value(id);
        if (index.isValid())
            mModel->removeRows(index.row(), 1);
        mRowIndex.remove(id);
    }
}

void TransfersWidget::applyRecvTransferRows(const monitor::TransferChanges& changes)
{
    std::vector<std::pair<int, std::shared_ptr<monitor::RecvTransfer>>> updates;
    std::vector<std::shared_ptr<monitor::RecvTransfer>> added;
    updates.reserve(changes.recvUpdated.size());
    for (const auto& transfer : changes.recvUpdated) {
        const QPersistentModelIndex index = recvRowIndex(QString::fromStdString(transfer->transferId));
        if (index.isValid())
            updates.emplace_back(index.row(), transfer);
        else
            added.push_back(transfer);
    }
    mRecvModel->updateRows(std::move(updates));
    addRecvTransferRows(std::move(added));
    for (const std::string& removed : changes.recvRemoved) {
        const QString id = QString::fromStdString(removed);
        const QPersistentModelIndex index = mRecvRowIndex.value(id);
        if (index.isValid())
            mRecvModel->removeRows(index.row(), 1);
        mRecvRowIndex.remove(id);
    }
}

void TransfersWidget::addTransferRows(std::vector<std::shared_ptr<monitor::Transfer>> transfers)
{
    if (!mModel) {
        ZX_ASSERT_TEXT(mModel, "TransferWidget has no model");
        return;
    }
    // In the order the monitor's lists keep, as rows always came.
    std::sort(transfers.begin(), transfers.end());
    const int first = mModel->rowCount();
    std::vector<QString> ids;
    ids.reserve(transfers.size());
    for (const auto& transfer : transfers) {
        ids.push_back(QString::fromStdString(transfer->transferId));
        if (rowIndex(ids.back()).isValid())
            LOG_ASSERT_MSG("Adding a row for transfer ID %s when that row already exists.",
                           transfer->transferId.c_str());
    }
    // One block: the proxies and views above take one insertion, not one per row.
    mModel->appendRows(std::move(transfers));
    for (size_t i = 0; i < ids.size(); ++i)
        mRowIndex.insert(ids[i], QPersistentModelIndex(mModel->index(first + int(i), 1)));
}

void TransfersWidget::addRecvTransferRows(std::vector<std::shared_ptr<monitor::RecvTransfer>> transfers)
{
    if (!mRecvModel) {
        ZX_ASSERT_TEXT(mRecvModel, "TransferWidget has no model");
        return;
    }
    // In the order the monitor's lists keep, as rows always came.
    std::sort(transfers.begin(), transfers.end());
    const int first = mRecvModel->rowCount();
    std::vector<QString> ids;
    ids.reserve(transfers.size());
    for (const auto& transfer : transfers) {
        ids.push_back(QString::fromStdString(transfer->transferId));
        if (recvRowIndex(ids.back()).isValid())
            LOG_ASSERT_MSG("Adding a row for transfer ID %s when that row already exists.",
                           transfer->transferId.c_str());
    }
    mRecvModel->appendRows(std::move(transfers));
    for (size_t i = 0; i < ids.size(); ++i)
        mRecvRowIndex.insert(ids[i], QPersistentModelIndex(mRecvModel->index(first + int(i), 0)));
}

// A row whose status (or another filtered value) changes to a value the filters do not offer yet
// leaves the filtered lists, and with it its selection, until refreshFilterCombos offers the value
// and the row comes back: the selection goes back onto it, and the details pane with it.
TransfersWidget::SelectedRows TransfersWidget::selectedRows() const
{
    return {selectedRowKeys(mOutgoingView), selectedRowKeys(mIncomingView), selectedRowKeys(mAllView)};
}

void TransfersWidget::reselect(const SelectedRows& rows)
{
    reselectRows(mOutgoingView, rows.outgoing);
    reselectRows(mIncomingView, rows.incoming);
    reselectRows(mAllView, rows.all);
}

QPersistentModelIndex TransfersWidget::rowIndex(const QString& id) const
{
    return mRowIndex.value(id);
}

QPersistentModelIndex TransfersWidget::recvRowIndex(const QString& id) const
{
    return mRecvRowIndex.value(id);
}

std::string TransfersWidget::lastSelectedId(TransfersTreeView* view) const
{
    return lastSelectedRow(view).data(TransferListRole::TransferId).toString().toStdString();
}

bool TransfersWidget::hasSelectedRow(TransfersTreeView* view) const
{
    return lastSelectedRow(view).isValid();
}

void TransfersWidget::showOutgoingDetails(const std::string& id)
{
    mDetailsStack->setCurrentIndex(0);
    mDetails->showTransfer(id);
    mDetailsStack->show();
}

void TransfersWidget::showIncomingDetails(const std::string& id)
{
    mDetailsStack->setCurrentIndex(1);
    mRecvDetails->showTransfer(id);
    mDetailsStack->show();
}

void TransfersWidget::onOutgoingSelectionChanged()
{
    updateActions();
    if (hasSelectedRow(mOutgoingView))
        showOutgoingDetails(lastSelectedId(mOutgoingView));
    else
        mDetailsStack->hide();
}

void TransfersWidget::onIncomingSelectionChanged()
{
    updateActions();
    if (hasSelectedRow(mIncomingView))
        showIncomingDetails(lastSelectedId(mIncomingView));
    else
        mDetailsStack->hide();
}

void TransfersWidget::onAllSelectionChanged()
{
    updateActions();
    const QModelIndex last = lastSelectedRow(mAllView);
    const std::string id = last.data(TransferListRole::TransferId).toString().toStdString();
    if (!last.isValid() || id.empty()) {
        mDetailsStack->hide();
        return;
    }
    if (last.data(TransferListRole::Incoming).toInt() == 1)
        showIncomingDetails(id);
    else
        showOutgoingDetails(id);
}

void TransfersWidget::showDetails()
{
    const int direction = mDirection->currentIndex();
    if (direction == kAllDirection) {
        onAllSelectionChanged();
        return;
    }
    TransfersTreeView* view = direction == kIncomingDirection ? mIncomingView : mOutgoingView;
    const std::string id = lastSelectedId(view);
    if (id.empty())
        return;
    if (direction == kIncomingDirection)
        showIncomingDetails(id);
    else
        showOutgoingDetails(id);
}

void TransfersWidget::refreshDetails()
{
    const int direction = mDirection->currentIndex();
    TransfersTreeView* view = direction == kIncomingDirection ? mIncomingView
                              : direction == kAllDirection    ? mAllView
                                                              : mOutgoingView;
    if (view->model() && hasSelectedRow(view))
        showDetails();
    else
        mDetailsStack->hide();
}

void TransfersWidget::onRowDoubleClicked()
{
    if (mDetailsStack->isHidden())
        showDetails();
}

void TransfersWidget::onRowClicked(const QModelIndex& index)
{
    if (index.isValid() && !mDetailsStack->isVisible())
        showDetails();
}

void TransfersWidget::setDetailsVisible(bool show)
{
    if (!show) {
        mDetailsStack->hide();
        return;
    }
    if (currentListKind() == 1) {
        const std::string id = lastSelectedId(mIncomingView);
        if (!id.empty()) {
            mDetailsStack->setCurrentIndex(1);
            mRecvDetails->showTransfer(id);
        }
    } else {
        const std::string id = lastSelectedId(mOutgoingView);
        if (!id.empty()) {
            mDetailsStack->setCurrentIndex(0);
            mDetails->showTransfer(id);
        }
    }
    mDetailsStack->show();
}

void TransfersWidget::onTransferArrival(const std::string& id)
{
    if (hasSelectedRow(mOutgoingView))
        return;
    mDetails->showTransfer(id);
    selectTransfer(QString::fromStdString(id));
    mDetailsStack->setCurrentIndex(0);
    mDetailsStack->show();
}

void TransfersWidget::onRecvTransferPruned(const std::string& id)
{
    mRecvDetails->forgetTransfer(id);
}

void TransfersWidget::selectTransfer(const QString& transferId)
{
    const QPersistentModelIndex index = rowIndex(transferId);
    if (mOutgoingView->model() != mProxyModel || !index.isValid())
        return;
    const QModelIndex proxyIndex = mProxyModel->mapFromSource(index);
    mOutgoingView->selectionModel()->select(proxyIndex, QItemSelectionModel::ClearAndSelect
                                                            | QItemSelectionModel::Current
                                                            | QItemSelectionModel::Rows);
    revealRow(mOutgoingView, proxyIndex);
    // The combined list is the one on screen: its row is selected too, so that the user sees the
    // transfer and the actions, which read the shown list, act on it.
    if (mDirection->currentIndex() == kAllDirection && mAllView->model() == mAllProxyModel) {
        const QModelIndex allIndex =
            mAllProxyModel->mapFromSource(mConcatModel->mapFromSource(mOutgoingColumns->mapFromSource(proxyIndex)));
        if (allIndex.isValid()) {
            mAllView->selectionModel()->select(allIndex, QItemSelectionModel::ClearAndSelect
                                                             | QItemSelectionModel::Current
                                                             | QItemSelectionModel::Rows);
            revealRow(mAllView, allIndex);
        }
    }
    updateActions();
}

// The selection may open the details pane, which takes its room from the list only when the page
// is laid out again: the row is scrolled to now and once more after that.
void TransfersWidget::revealRow(QTreeView* view, const QModelIndex& index)
{
    view->scrollTo(index);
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
        if (settings.contains(key))
            view->header()->restoreState(settings.value(key).toByteArray());
    }
    ensureDefaultSort(mOutgoingView, 17);
    ensureDefaultSort(mIncomingView, 13);
    ensureDefaultSort(mAllView, 16);
    mServersFilter->readSettings(settings, std::vector<QUuid>(defaultLocations.begin(), defaultLocations.end()));
}

void TransfersWidget::writeSettings()
{
    QSettings settings;
    settings.setValue(kOutgoingHeaderKey, mOutgoingView->header()->saveState());
    settings.setValue(kIncomingHeaderKey, mIncomingView->header()->saveState());
    settings.setValue(kAllHeaderKey, mAllView->header()->saveState());
    mServersFilter->writeSettings(settings);
}

void TransfersWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitDirectionWidth();
    mServersFilter->applyMonitoredLocations(false);
    if (mModel)
        emit transferCounts(mProxyModel->rowCount(), mModel->rowCount());
    refreshDetails();
}

void TransfersWidget::connectActions()
{
    connect(this, &QWidget::customContextMenuRequested, this, &TransfersWidget::onContextMenuRequested);
    connect(mTransferControls, &TransferControls::sendRateChanged, this, &TransfersWidget::onSendRateChanged);
    connect(mTransferControls, &TransferControls::urgencyChanged, this, &TransfersWidget::onUrgencyChanged);

    mShortcuts = new TransferShortcuts(this, mOutgoingView);
    const std::pair<TransferShortcuts::Key, void (TransfersWidget::*)()> keys[] = {
        {TransferShortcuts::Details, &TransfersWidget::toggleDetails},
        {TransferShortcuts::Suspend, &TransfersWidget::suspendSelected},
        {TransferShortcuts::Resume, &TransfersWidget::resumeSelected},
        {TransferShortcuts::Cancel, &TransfersWidget::cancelSelected},
        {TransferShortcuts::Delete, &TransfersWidget::deleteSelected},
        {TransferShortcuts::Backspace, &TransfersWidget::deleteSelected},
        {TransferShortcuts::Retry, &TransfersWidget::retrySelected},
        {TransferShortcuts::Open, &TransfersWidget::openSelected},
        {TransferShortcuts::Integrity, &TransfersWidget::checkIntegrityOfSelected},
        {TransferShortcuts::SharedFiles, &TransfersWidget::downloadSharedFiles},
    };
    for (const auto& [key, action] : keys)
        connect(mShortcuts->shortcut(key), &QShortcut::activated, this, action);
}

void TransfersWidget::toggleDetails()
{
    if (mDetailsStack->isVisible())
        mDetailsStack->hide();
    else
        showDetails();
}

std::string TransfersWidget::transferIdAt(const QModelIndex& proxyIndex) const
{
    return mProxyModel->mapToSource(proxyIndex).data(TransferListRole::TransferId).toString().toStdString();
}

bool TransfersWidget::isIncomingRow(const QModelIndex& allIndex) const
{
    return allIndex.data(TransferListRole::Incoming).toInt() == 1;
}

std::vector<std::string> TransfersWidget::selectedIds(TransfersTreeView* view, bool incoming) const
{
    std::vector<std::string> ids;
    if (!view->selectionModel())
        return ids;
    for (const QModelIndex& index : view->selectionModel()->selectedRows(0)) {
        std::string id;
        if (view == mAllView) {
            if (isIncomingRow(index) != incoming)
                continue;
            id = index.data(TransferListRole::TransferId).toString().toStdString();
        } else if (incoming) {
            id = mRecvProxyModel->mapToSource(index).data(TransferListRole::TransferId).toString().toStdString();
        } else {
            id = transferIdAt(index);
        }
        if (!id.empty())
            ids.push_back(id);
    }
    return ids;
}

std::vector<std::string> TransfersWidget::selectedOutgoingIds() const
{
    return selectedIds(mDirection->currentIndex() == kAllDirection ? mAllView : mOutgoingView, false);
}

std::vector<std::string> TransfersWidget::selectedIncomingIds() const
{
    return selectedIds(mDirection->currentIndex() == kAllDirection ? mAllView : mIncomingView, true);
}

void TransfersWidget::updateActions()
{
    if (!mShortcuts)
        return;
    const int kind = currentListKind();
    const std::vector<std::string> ids = kind == IncomingKind ? selectedIncomingIds() : selectedOutgoingIds();
    mShortcuts->apply(transferActionAvailability(ids, kind), kind);
}

void TransfersWidget::onContextMenuRequested(const QPoint& pos)
{
    bool incoming = currentListKind() == IncomingKind;
    if (mDirection->currentIndex() == kAllDirection)
        incoming = !selectedIncomingIds().empty();
    if (incoming)
        showIncomingContextMenu(pos);
    else
        showOutgoingContextMenu(pos);
}

bool TransfersWidget::selectionIsOnlyWeb() const
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor || currentListKind() == IncomingKind)
        return false;
    const std::vector<std::string> ids = selectedOutgoingIds();
    return !ids.empty() && std::all_of(ids.begin(), ids.end(), [monitor](const std::string& id) {
        return monitor->transfer(id)->kind == "web";
    });
}

void TransfersWidget::fillOutgoingMenu(QMenu& menu)
{
    updateActions();
    menu.setProperty("contextStyle", true);
    const bool onlyWeb = selectionIsOnlyWeb();
    mShortcuts->addEntry(menu, tr("Details..."), TransferShortcuts::Details, [this] { showDetails(); });
    menu.addSeparator();
    if (!onlyWeb) {
        mShortcuts->addEntry(menu, tr("Suspend"), TransferShortcuts::Suspend, [this] { suspendSelected(); });
        mShortcuts->addEntry(menu, tr("Resume"), TransferShortcuts::Resume, [this] { resumeSelected(); });
        menu.addSeparator();
    }
    mShortcuts->addEntry(menu, tr("Delete"), TransferShortcuts::Backspace, [this] { deleteSelected(); });
    mShortcuts->addEntry(menu, tr("Cancel"), TransferShortcuts::Cancel, [this] { cancelSelected(); });
    if (!onlyWeb) {
        mShortcuts->addEntry(menu, tr("Retry"), TransferShortcuts::Retry, [this] { retrySelected(); });
        menu.addSeparator();
        mShortcuts->addEntry(menu, tr("Open..."), TransferShortcuts::Open, [this] { openSelected(); });
        mShortcuts->addEntry(menu, tr("Run Integrity Check..."), TransferShortcuts::Integrity,
                             [this] { checkIntegrityOfSelected(); });
    }
    menu.addSeparator();
    mShortcuts->addEntry(menu, tr("Download Shared Files..."), TransferShortcuts::SharedFiles,
                         [this] { downloadSharedFiles(); });
    menu.addSeparator();
    QAction* sendReceive = menu.addAction(tr("Show Send && Receive"), this, &TransfersWidget::showSendReceivePanel);
    sendReceive->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));
    sendReceive->setShortcutVisibleInContextMenu(true);
}

void TransfersWidget::fillIncomingMenu(QMenu& menu)
{
    updateActions();
    menu.setProperty("contextStyle", true);
    mShortcuts->addEntry(menu, tr("Details..."), TransferShortcuts::Details, [this] { showDetails(); });
    menu.addSeparator();
    mShortcuts->addEntry(menu, tr("Suspend"), TransferShortcuts::Suspend, [this] { suspendSelected(); });
    mShortcuts->addEntry(menu, tr("Resume"), TransferShortcuts::Resume, [this] { resumeSelected(); });
    menu.addSeparator();
    mShortcuts->addEntry(menu, tr("Delete"), TransferShortcuts::Backspace, [this] {
        if (mDirection->currentIndex() == kAllDirection)
            deleteSelected();
        else
            confirmAndDeleteRecvTransfers(this, selectedIncomingIds());
    });
    menu.addSeparator();
    QAction* sendReceive = menu.addAction(tr("Show Send && Receive"), this, &TransfersWidget::showSendReceivePanel);
    sendReceive->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));
    sendReceive->setShortcutVisibleInContextMenu(true);
}

void TransfersWidget::showOutgoingContextMenu(const QPoint& pos)
{
    QMenu menu(this);
    fillOutgoingMenu(menu);
    menu.exec(mapToGlobal(pos));
}

void TransfersWidget::showIncomingContextMenu(const QPoint& pos)
{
    QMenu menu(this);
    fillIncomingMenu(menu);
    menu.exec(mapToGlobal(pos));
}

void TransfersWidget::suspendSelected()
{
    if (mDirection->currentIndex() == kAllDirection) {
        suspendTransfers(selectedOutgoingIds());
        suspendRecvTransfers(selectedIncomingIds());
    } else if (currentListKind() == IncomingKind) {
        suspendRecvTransfers(selectedIncomingIds());
    } else {
        suspendTransfers(selectedOutgoingIds());
    }
}

void TransfersWidget::resumeSelected()
{
    if (mDirection->currentIndex() == kAllDirection) {
        resumeTransfers(selectedOutgoingIds());
        resumeRecvTransfers(selectedIncomingIds());
    } else if (currentListKind() == IncomingKind) {
        resumeRecvTransfers(selectedIncomingIds());
    } else {
        resumeTransfers(selectedOutgoingIds());
    }
}

void TransfersWidget::cancelSelected()
{
    confirmAndCancelTransfers(this, selectedOutgoingIds());
}

void TransfersWidget::deleteSelected()
{
    if (mDirection->currentIndex() == kAllDirection) {
        const std::vector<std::string> outgoing = selectedOutgoingIds();
        const std::vector<std::string> incoming = selectedIncomingIds();
        if (!outgoing.empty())
            confirmAndDeleteTransfers(this, outgoing);
        if (!incoming.empty())
            confirmAndDeleteRecvTransfers(this, incoming);
    } else {
        confirmAndDeleteTransfers(this, selectedOutgoingIds());
    }
    if (mOutgoingView->selectionModel())
        mOutgoingView->selectionModel()->reset();
    mDetails->showTransfer(std::string());
}

void TransfersWidget::retrySelected()
{
    retryTransfers(selectedOutgoingIds());
}

void TransfersWidget::openSelected()
{
    // The rows of the shown list: the ones the entry's availability was judged on.
    for (const std::string& id : selectedOutgoingIds())
        openTransferFolder(id);
}

void TransfersWidget::checkIntegrityOfSelected()
{
    for (const std::string& id : selectedOutgoingIds())
        runIntegrityCheck(this, id);
}

// The send and receive page asks for the link and queues the download.
void TransfersWidget::downloadSharedFiles()
{
    if (TransferResender* starter = Seam<TransferResender>::get())
        starter->downloadSharedFiles();
}

void TransfersWidget::selectRow(QTreeView* view, const QModelIndex& index)
{
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current
                                              | QItemSelectionModel::Rows);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void TransfersWidget::onOutgoingButtonClicked(const QModelIndex& index)
{
    const std::string id = transferIdAt(index);
    if (id.empty() || index.column() != 0)
        return;
    const QModelIndex proxyIndex = mProxyModel->mapFromSource(rowIndex(QString::fromStdString(id)));
    const QRect rect = mOutgoingView->visualRect(proxyIndex);
    if (!rect.isValid())
        return;
    selectRow(mOutgoingView, proxyIndex);
    showTransferControls(id, mOutgoingView->viewport()->mapToGlobal(rect.topLeft()));
}

void TransfersWidget::onAllButtonClicked(const QModelIndex& index)
{
    if (index.column() != 0 || isIncomingRow(index))
        return;
    const std::string id = index.data(TransferListRole::TransferId).toString().toStdString();
    const QRect rect = mAllView->visualRect(index);
    if (id.empty() || !rect.isValid())
        return;
    selectRow(mAllView, index);
    showTransferControls(id, mAllView->viewport()->mapToGlobal(rect.topLeft()));
}

void TransfersWidget::showTransferControls(const std::string& id, const QPoint& globalPos)
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor)
        return;
    const auto record = monitor->transfer(id);
    mControlsTransferId = id;
    mTransferControls->showForTransfer(globalPos, record->status, record->errorMessage,
                                       record->reportingServer.apiVersion, record->sendRateMax, record->urgency);
}

// The popup may report after the transfer finished or vanished: the monitor's checks decide.
void TransfersWidget::onSendRateChanged(double rate)
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (monitor && !mControlsTransferId.empty() && monitor->transfer(mControlsTransferId)->transferId == mControlsTransferId)
        monitor->setTransferSendRateMax(mControlsTransferId, rate);
}

void TransfersWidget::onUrgencyChanged(const std::string& urgency)
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (monitor && !mControlsTransferId.empty() && monitor->transfer(mControlsTransferId)->transferId == mControlsTransferId)
        monitor->setTransferUrgency(mControlsTransferId, urgency);
}
