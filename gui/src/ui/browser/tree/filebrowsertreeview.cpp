/*
 * Shows one remote folder tree through a sorting proxy and turns mouse, keys and header drags into
 * calls on the file model. Two integers and a few flags steer the rest: the connection state,
 * whether the model is waiting for the server, and what the server allows decide which shortcuts
 * are enabled and whether the tree or a message is painted. Navigation goes out to the model, and
 * the model's signals bring the new folder, history and progress back. The constructor must create
 * the shortcuts before a model is attached, because the model's slots use them without a check.
 * The first column is either fitted to the free room or kept at a chosen width, and one flag tells
 * program resizes from the user's.
 */
#include "ui/browser/tree/filebrowsertreeview.h"

#include "apiclient/FileEntry.h"
#include "arch/Folders.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/browser/tree/filebrowserproxymodel.h"
#include "core/common/statushub.h"
#include "ui/browser/tree/filebrowseritemdelegate.h"
#include "widgets/src/apptheme.h"
#include "widgets/src/contrast.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShortcut>

#include <algorithm>

using zx::velmorant::FileEntry;
using zx::velmorant::RemotePath;

FileBrowserTreeView::FileBrowserTreeView(QWidget* parent) : QTreeView(parent)
{
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(false);
    // A double click enters the folder instead, in mouseDoubleClickEvent.
    setExpandsOnDoubleClick(false);
    setItemsExpandable(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(true);
    // Qt then measures one row and applies its height to all, which keeps large folders quick but
    // requires that the delegate never makes rows of different heights.
    setUniformRowHeights(true);
    setWordWrap(false);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFocusPolicy(Qt::StrongFocus);
    setAutoScroll(true);

    mProxyModel = new FileBrowserProxyModel(this);
    setModel(mProxyModel);
    mDelegate = new FileBrowserItemDelegate(this);
    setItemDelegate(mDelegate);
    // Single shot, so one start leads to at most one performRefresh; stopping the timer cancels
    // it.
    mRefreshTimer.setSingleShot(true);
    connect(&mRefreshTimer, &QTimer::timeout, this, &FileBrowserTreeView::performRefresh);
    createShortcuts();
    updateShortcutStates();
    setUpDragAndDrop();

    // The proxy has no source yet, so the header has no columns to set up. configureHeader does
    // that when they appear.
    connect(header(), &QHeaderView::sectionCountChanged, this, &FileBrowserTreeView::configureHeader);
    connect(header(), &QHeaderView::sectionResized, this, &FileBrowserTreeView::onSectionResized);
    connect(this, &QTreeView::expanded, this, &FileBrowserTreeView::onExpanded);
    connect(this, &QWidget::customContextMenuRequested, this, &FileBrowserTreeView::showContextMenu);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FileBrowserTreeView::updateTopItem);

    StatusHub::relay(this);
}

FileBrowserTreeView::~FileBrowserTreeView() = default;

// Builds the shortcuts from one table and files each under its id, so the order of the rows does
// not matter to the lookup. Two keys lead to deleteSelection and have separate ids, so both must
// be enabled and disabled together.
void FileBrowserTreeView::createShortcuts()
{
    const struct {
        ShortcutId id;
        QKeySequence key;
        void (FileBrowserTreeView::*action)();
    } table[] = {
        {RefreshShortcut, QKeySequence(Qt::Key_F5), &FileBrowserTreeView::refreshSelection},
        {GoToRootShortcut, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), &FileBrowserTreeView::goToRoot},
        {GoHomeShortcut, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), &FileBrowserTreeView::goHome},
        {NewFolderShortcut, QKeySequence(Qt::CTRL | Qt::Key_N), &FileBrowserTreeView::newFolderHere},
        {NewFolderInSelectionShortcut, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
         &FileBrowserTreeView::newFolderInSelection},
        {BackShortcut, QKeySequence(QKeySequence::Back), &FileBrowserTreeView::goBack},
        {ForwardShortcut, QKeySequence(QKeySequence::Forward), &FileBrowserTreeView::goForward},
        {GoToFolderShortcut, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), &FileBrowserTreeView::goToFolder},
        {EnterFolderShortcut, QKeySequence(Qt::CTRL | Qt::Key_Down), &FileBrowserTreeView::enterCurrentFolder},
        {DirectorySizeShortcut, QKeySequence(Qt::CTRL | Qt::Key_D), &FileBrowserTreeView::requestDirectorySizes},
        {RenameShortcut, QKeySequence(Qt::CTRL | Qt::Key_R), &FileBrowserTreeView::renameCurrent},
        {BackspaceDeleteShortcut, QKeySequence(Qt::Key_Backspace), &FileBrowserTreeView::deleteSelection},
        {DeleteShortcut, QKeySequence(QKeySequence::Delete), &FileBrowserTreeView::deleteSelection},
        {ToggleHiddenShortcut, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period),
         &FileBrowserTreeView::toggleHiddenFiles},
    };
    for (const auto& row : table) {
        auto* shortcut = new QShortcut(row.key, this);
        // The keys act only while the tree itself has the focus, so the same combinations stay
        // free for other widgets in the window.
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, row.action);
        mShortcuts[row.id] = shortcut;
    }
}

// One index per selected row, in column 0, where the type and path roles are read. The list is
// empty when there is no selection model.
QModelIndexList FileBrowserTreeView::selectedNameIndexes() const
{
    return selectionModel() ? selectionModel()->selectedRows(0) : QModelIndexList();
}

int FileBrowserTreeView::selectedPlainFolderCount() const
{
    int count = 0;
    // The comparison yields 0 or 1, which is added to the count. It tests for equality, so an
    // entry whose type has further bits set besides Folder is not counted, whereas enterFolder
    // accepts it.
    for (const QModelIndex& index : selectedNameIndexes())
        count += uint16_t(index.data(FileBrowserModel::FileTypeRole).toUInt()) == FileEntry::Folder;
    return count;
}

// Works out the enabled state from the connection, the selection and the server's capabilities, so
// it must run after a change to any of them. Back and Forward are left out: they depend on the
// history and are set in onNavigationHistoryChanged and onWaitingForServer.
void FileBrowserTreeView::updateShortcutStates()
{
    // The array starts out filled with null pointers; a call before createShortcuts has nothing to
    // update.
    if (!mShortcuts[RefreshShortcut])
        return;
    // The states are 0 for not connected, 1 for connecting and 2 for connected, as emptyStateText
    // shows.
    const bool connected = mConnectionState == 2;
    const bool anySelected = !selectedNameIndexes().isEmpty();
    const int folders = selectedPlainFolderCount();
    mShortcuts[RefreshShortcut]->setEnabled(connected);
    mShortcuts[GoToRootShortcut]->setEnabled(connected);
    mShortcuts[GoHomeShortcut]->setEnabled(connected && mHomeFolderAvailable);
    mShortcuts[NewFolderShortcut]->setEnabled(mCanCreateFolders);
    // Both counts are needed. With one folder and one file selected, folders is 1 but the
    // selection holds 2 rows, so the target would be ambiguous and the shortcut stays off.
    mShortcuts[NewFolderInSelectionShortcut]->setEnabled(mCanCreateFolders && folders == 1
                                                         && selectedNameIndexes().size() == 1);
    mShortcuts[GoToFolderShortcut]->setEnabled(connected);
    mShortcuts[EnterFolderShortcut]->setEnabled(connected && folders > 0);
    mShortcuts[DirectorySizeShortcut]->setEnabled(connected && folders > 0);
    mShortcuts[RenameShortcut]->setEnabled(connected && anySelected && mCanRename);
    mShortcuts[BackspaceDeleteShortcut]->setEnabled(connected && anySelected && mCanDelete);
    mShortcuts[DeleteShortcut]->setEnabled(connected && anySelected && mCanDelete);
    mShortcuts[ToggleHiddenShortcut]->setEnabled(connected);
}

void FileBrowserTreeView::setHomeFolderAvailable(bool available)
{
    mHomeFolderAvailable = available;
    updateShortcutStates();
}

void FileBrowserTreeView::setServerCapabilities(bool sharedTokens, bool apiTokens, bool createFolders, bool rename,
                                                bool remove, bool watchFolderAutomation, int apiVersion)
{
    mSharedTokensAvailable = sharedTokens;
    mApiTokensAvailable = apiTokens;
    mCanCreateFolders = createFolders;
    mCanRename = rename;
    mCanDelete = remove;
    mWatchFolderAutomationAvailable = watchFolderAutomation;
    mServerApiVersion = apiVersion;
    updateShortcutStates();
}

// Moves the view to another model, which must not be null as it is used at once. The signals
// report only later changes, so the waiting state and the current folder are read from the model
// by hand to bring the view and its listeners up to date.
void FileBrowserTreeView::setFileBrowserModel(FileBrowserModel* model)
{
    // A model left behind keeps working (a late connect, a reload): none of it may reach this
    // view, which shows another Location now. Cut also for the same model, to connect it once.
    if (mFileBrowserModel)
        disconnect(mFileBrowserModel, nullptr, this, nullptr);
    mFileBrowserModel = model;
    connect(model, &FileBrowserModel::navigationChanged, this, &FileBrowserTreeView::navigationChanged);
    connect(model, &FileBrowserModel::navigationHistoryChanged, this,
            &FileBrowserTreeView::onNavigationHistoryChanged);
    connect(model, &FileBrowserModel::pathRenamed, this, &FileBrowserTreeView::refresh);
    connect(model, &FileBrowserModel::filesListLoad, this, &FileBrowserTreeView::onFilesListLoad);
    connect(model, &FileBrowserModel::waitingForServer, this, &FileBrowserTreeView::onWaitingForServer);
    connect(model, &FileBrowserModel::apiDisconnected, this, &FileBrowserTreeView::onConnectionLost);
    // The reason belongs to the connection of the model shown before.
    mDisconnectReason.clear();
    onWaitingForServer(model->isWaiting());
    mProxyModel->setSourceModel(model);
    attachDropHandler(model);
    emit navigationChanged(model->currentFolder());
}

// A refresh still queued was meant for the previous connection state, so it is dropped together
// with its collected rows before the new state is taken over.
void FileBrowserTreeView::setConnectionState(int state)
{
    mRefreshTimer.stop();
    mPendingRefresh.clear();
    viewport()->repaint();
    mConnectionState = state;
    // State 0 keeps the reason, so it does not matter whether the loss is reported before or after
    // the state changes to 0.
    if (state != 0)
        mDisconnectReason.clear();
    updateShortcutStates();
    viewport()->repaint();
}

// Only stores the text; it is painted once the state is 0. Simplifying folds line breaks and runs
// of spaces into single spaces, so the reason wraps to the width of the view alone.
void FileBrowserTreeView::onConnectionLost(const Location::ID&, const QString& reason)
{
    mDisconnectReason = reason.simplified();
    viewport()->update();
}

void FileBrowserTreeView::onNavigationHistoryChanged()
{
    // A single entry in the back history is not enough to go back, while one forward entry
    // suffices. With one back entry and no forward entries both shortcuts are off.
    const bool back = mFileBrowserModel && mFileBrowserModel->backHistory().size() >= 2;
    const bool forward = mFileBrowserModel && !mFileBrowserModel->forwardHistory().empty();
    mShortcuts[BackShortcut]->setEnabled(back);
    mShortcuts[ForwardShortcut]->setEnabled(forward);
    emit navigationReady(back, forward);
}

void FileBrowserTreeView::onFilesListLoad(bool loading, size_t processedCount, size_t actualCount)
{
    mListingLoading = loading;
    mListingProcessedCount = processedCount;
    mListingActualCount = actualCount;
    // Repaints before returning, so the progress shows even if the model goes on working without a
    // return to the event loop.
    viewport()->repaint();
}

void FileBrowserTreeView::onWaitingForServer(bool waiting)
{
    // Nothing to do for a repeated report; only a real change touches the cursor and the
    // shortcuts.
    if (waiting == mWaitingForServer)
        return;
    mWaitingForServer = waiting;
    if (waiting) {
        viewport()->setCursor(Qt::BusyCursor);
        // Qt handles shortcut keys before it delivers a key press, so swallowing keys in
        // keyPressEvent would not stop them.
        for (QShortcut* shortcut : mShortcuts)
            shortcut->setEnabled(false);
        return;
    }
    viewport()->unsetCursor();
    updateShortcutStates();
    // updateShortcutStates leaves these two alone, so they are restored here, by the same limits
    // as in onNavigationHistoryChanged.
    mShortcuts[BackShortcut]->setEnabled(mFileBrowserModel && mFileBrowserModel->backHistory().size() >= 2);
    mShortcuts[ForwardShortcut]->setEnabled(mFileBrowserModel && !mFileBrowserModel->forwardHistory().empty());
}

// Mouse, menu and drag events reach the view through its viewport, so this one place stops them
// before any handler runs, including the side buttons that navigate. Painting and the wheel still
// pass, so the view can be scrolled and its message drawn while it waits.
bool FileBrowserTreeView::viewportEvent(QEvent* event)
{
    if (mWaitingForServer) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            event->ignore();
            return true;
        default:
            break;
        }
    }
    return QTreeView::viewportEvent(event);
}

void FileBrowserTreeView::keyPressEvent(QKeyEvent* event)
{
    if (mWaitingForServer) {
        // Accepted, so that the key is not offered to the parent widget instead.
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FileBrowserTreeView::onExpanded(const QModelIndex& index)
{
    // The view's index belongs to the proxy, and the model can only use its own indexes, hence the
    // mapping.
    if (mFileBrowserModel)
        mFileBrowserModel->fetchMore(mProxyModel->mapToSource(index));
}

// The model pointer clears itself when the model is destroyed; navigation then does nothing. The
// view does not announce the new folder itself but passes on the model's navigationChanged.
void FileBrowserTreeView::navigateTo(const RemotePath& path)
{
    if (mFileBrowserModel)
        mFileBrowserModel->navigateTo(path);
}

void FileBrowserTreeView::goBack()
{
    if (mFileBrowserModel)
        mFileBrowserModel->back();
}

void FileBrowserTreeView::goForward()
{
    if (mFileBrowserModel)
        mFileBrowserModel->forward();
}

void FileBrowserTreeView::goToRoot()
{
    navigateTo(RemotePath());
}

void FileBrowserTreeView::goHome()
{
    // Checked again here because a caller can get here without the shortcut that the flag
    // disables.
    if (mHomeFolderAvailable)
        navigateTo(RemotePath(userProfileFolder()));
}

void FileBrowserTreeView::enterFolder(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // The index may come from any column of the row, but the roles are read from the first.
    const QModelIndex name = index.sibling(index.row(), 0);
    // Either bit is enough, so roots can be entered as well as plain folders. Files fall through
    // and nothing happens.
    if (name.data(FileBrowserModel::FileTypeRole).toUInt() & (FileEntry::Folder | FileEntry::RootFolder))
        navigateTo(RemotePath(name.data(FileBrowserModel::FilePathRole).toString().toStdString()));
}

// Follows the current row, not the selection. The shortcut is enabled when some folder is
// selected, so the current row can still be a file; enterFolder then ignores it.
void FileBrowserTreeView::enterCurrentFolder()
{
    if (selectionModel() && selectionModel()->currentIndex().isValid())
        enterFolder(selectionModel()->currentIndex());
}

// The base class is not called, so its own double-click handling, such as starting an edit, does
// not run. A click below the last row gives an invalid index, which enterFolder ignores.
void FileBrowserTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        enterFolder(indexAt(event->position().toPoint()));
}

void FileBrowserTreeView::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, so the selection already reflects this press in what follows.
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
        mPressed = true;
        mPressPosition = event->position().toPoint();
    } else if (event->button() == Qt::BackButton) {
        goBack();
    } else if (event->button() == Qt::ForwardButton) {
        goForward();
    }
}

void FileBrowserTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    mPressed = false;
}

void FileBrowserTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    updateShortcutStates();
}

// Runs on every scroll step but reports only when another row reaches the top edge, so small steps
// within one row stay silent.
void FileBrowserTreeView::updateTopItem()
{
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (top == mTopIndex)
        return;
    mTopIndex = top;
    emit topItemChanged(top);
}

void FileBrowserTreeView::configureHeader(int, int newCount)
{
    // The count also changes when the columns go away; the settings below need the full set, since
    // they address sections by number.
    if (newCount != FileBrowserModel::ColumnCount)
        return;
    // The defaults below resize the Path column too; that is not the user's width.
    const QScopedValueRollback<bool> adjusting(mResizingPathColumn, true);
    QHeaderView* view = header();
    view->setStretchLastSection(true);
    view->setSectionResizeMode(0, QHeaderView::Interactive);
    for (int section = 1; section < FileBrowserModel::ColumnCount; ++section)
        view->setSectionResizeMode(section, QHeaderView::ResizeToContents);
    // With sorting enabled, a change of the indicator also sorts the tree.
    view->setSortIndicator(0, Qt::AscendingOrder);
    // Each column as wide as what it shows and its title; a floor (or, for the stretched Access
    // column, a default) of 160 for all four pushed Access out of a panel of the default window.
    view->setMinimumSectionSize(kMinimumColumnWidth);
    view->setDefaultSectionSize(kMinimumColumnWidth);
    if (mFitPathColumn)
        scheduleFitPathColumn();
    else
        view->resizeSection(0, mPathColumnWidth);
}

// A width of 0 or less asks for fitting, anything above is taken as the user's choice.
void FileBrowserTreeView::setPathColumnWidth(int width)
{
    mFitPathColumn = width <= 0;
    mPathColumnWidth = width;
    // Without its columns the header has nothing to resize. The width is kept and applied later:
    // 240 set before a model is attached takes effect in configureHeader.
    if (header()->count() != FileBrowserModel::ColumnCount)
        return;
    if (mFitPathColumn)
        scheduleFitPathColumn();
    else
        resizePathColumn(width);
}

void FileBrowserTreeView::scheduleFitPathColumn()
{
    // After the header has finished its own resizing: a resize from inside it is undone by it.
    if (!mFitPathColumn || mFitPathColumnPending)
        return;
    // Merges requests: ten resizes in one pass of the event loop lead to a single fit.
    mFitPathColumnPending = true;
    // The view is the context of the call, so Qt drops it if the view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            mFitPathColumnPending = false;
            fitPathColumn();
        },
        Qt::QueuedConnection);
}

void FileBrowserTreeView::fitPathColumn()
{
    QHeaderView* view = header();
    // Checked again because the user may have dragged the column, or the columns may have gone,
    // between the request and this call.
    if (!mFitPathColumn || view->count() != FileBrowserModel::ColumnCount)
        return;
    int others = 0;
    for (int section = 1; section < FileBrowserModel::ColumnCount; ++section) {
        if (!view->isSectionHidden(section))
            others += std::max({view->minimumSectionSize(), view->sectionSizeHint(section),
                                sizeHintForColumn(section)});
    }
    // In a viewport 600 wide with 290 taken by the others, the column gets 310. At 350 only 60
    // would be left, so it is raised to 100 and the columns together exceed the view.
    resizePathColumn(std::max(kMinimumPathWidth, viewport()->width() - others));
}

void FileBrowserTreeView::resizePathColumn(int width)
{
    // Without the flag, onSectionResized would take this for a drag by the user and turn fitting
    // off after the first fit. The old value comes back on leaving, so nested use works.
    const QScopedValueRollback<bool> adjusting(mResizingPathColumn, true);
    header()->resizeSection(0, width);
}

void FileBrowserTreeView::onSectionResized(int section, int, int newSize)
{
    if (mResizingPathColumn)
        return;
    if (section == 0) {
        // The user's own width from now on.
        mFitPathColumn = false;
        mPathColumnWidth = newSize;
        return;
    }
    // Another column changed, and with it the room left for the first. The request is ignored when
    // the user has chosen a width.
    scheduleFitPathColumn();
}

void FileBrowserTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    QTreeView::drawRow(painter, option, index);
    // Drawn after the row, so that the row's background does not cover it.
    AppTheme::drawSelectionEdge(painter, option.rect, selectionModel() && selectionModel()->isSelected(index));
}

// The order of the tests is the priority: the connection comes first, then a refresh about to
// start, then the listing. While a listing loads, its message replaces the tree even if rows are
// present. With 40 of 200 entries done it reads "40 of 200 files and folders completed"; a total
// of 0 gives the general loading text.
QString FileBrowserTreeView::emptyStateText() const
{
    static const QString sNotConnected = tr("Not Connected");
    static const QString sConnecting = tr("Connecting...");
    static const QString sRefreshing = tr("Refreshing...");
    static const QString sEmpty = tr("Folder empty.\n\nDrag files here to upload.");
    static const QString sProgress = tr("%1 of %2 files and folders completed");
    static const QString sLoading = tr("Loading in progress...");
    if (mConnectionState == 0)
        return sNotConnected;
    if (mConnectionState == 1)
        return sConnecting;
    if (mRefreshTimer.isActive())
        return sRefreshing;
    if (!mListingLoading)
        return mProxyModel->rowCount() > 0 ? QString() : sEmpty;
    if (mListingActualCount != 0)
        return sProgress.arg(mListingProcessedCount).arg(mListingActualCount);
    return sLoading;
}

void FileBrowserTreeView::paintEvent(QPaintEvent* event)
{
    const QString text = emptyStateText();
    if (text.isEmpty()) {
        QTreeView::paintEvent(event);
        return;
    }
    paintEmptyState(text);
}

void FileBrowserTreeView::paintEmptyState(const QString& text)
{
    QPainter painter(viewport());
    QRect area = viewport()->rect();
    const int offset = horizontalOffset();
    // Narrowed equally on both sides, so the text stays centred: 400 wide at an offset of 30
    // leaves 340.
    area.adjust(offset, 0, -offset, 0);
    if (mRefitEmptyStateFont) {
        // The largest size at which the text fits on one line; the last size tried otherwise.
        QFont font = painter.font();
        // If the scaled start is 24, up to 36 sizes are measured, from 24 down to 6.5. The result
        // is therefore kept between paints, and resizeEvent asks for a new one.
        for (double points = AppTheme::scaledFontPoints(24); points > 6.0; points -= 0.5) {
            font.setPointSizeF(points);
            if (QFontMetrics(font).horizontalAdvance(text) < area.width())
                break;
        }
        mEmptyStateFont = font;
        mRefitEmptyStateFont = false;
    }
    // Drawn in full, in the nearest shade of its colour that reads on the view: the hint tells
    // the user what the panel holds, so it must be read (half opacity made it too faint).
    QPen pen = painter.pen();
    pen.setColor(contrast::readableOn(AppTheme::color("empty_state"), viewport()->palette().color(QPalette::Base)));
    painter.setPen(pen);
    painter.setFont(mEmptyStateFont);
    const int penWidth = pen.width();
    // The text sits at the bottom of the upper half. For a height of 400 the area is 204 high, so
    // the last line ends just below the middle and the lower half is free for the disconnect
    // reason.
    QRect textArea = area.adjusted(-penWidth, 0, penWidth, 4 - area.height() / 2);
    painter.drawText(textArea, Qt::AlignHCenter | Qt::AlignBottom, text);
    if (mConnectionState == 0 && !mDisconnectReason.isEmpty())
        paintDisconnectReason(painter, area);
}

void FileBrowserTreeView::paintDisconnectReason(QPainter& painter, const QRect& area)
{
    // Under the title, in the view's own font and full text colour: it is read, not glanced at.
    const int margin = fontMetrics().height();
    painter.setOpacity(1.0);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    // With a height of 400 and a margin of 16 the reason starts at 216, clear of the title that
    // ends at 204. Long reasons wrap within the side margins.
    const QRect below = area.adjusted(margin, area.height() / 2 + margin, -margin, 0);
    painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, mDisconnectReason);
}

// Both the message font and the fitted column depend on the viewport's width, so both are renewed
// after the base class has handled the new size.
void FileBrowserTreeView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    mRefitEmptyStateFont = true;
    scheduleFitPathColumn();
}

// Wraps plain text for the signal, so that callers in the view need not build a StatusMessage;
// warn does the same for warnings.
void FileBrowserTreeView::status(const QString& text)
{
    emit statusMessage(StatusMessage(text));
}

void FileBrowserTreeView::warn(const QString& text)
{
    emit statusWarning(StatusMessage(text));
}
