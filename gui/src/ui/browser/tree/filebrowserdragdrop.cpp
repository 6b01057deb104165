// FileBrowserTreeView: starting drags and taking drops. What a drop does is decided by the
// BrowserDropHandler; the view maps its rows to the source model and keeps the marks.
#include "ui/browser/tree/filebrowsertreeview.h"

#include "core/browser/dragdrop/browserdragpixmap.h"
#include "core/browser/tree/browserhoverexpander.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/browser/tree/filebrowserproxymodel.h"
#include "ui/browser/dragdrop/browserdrophandler.h"
#include "ui/browser/tree/filebrowseritemdelegate.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

namespace {

// Qt reports the widget that started a drag, and null when the drag came from another program.
// mouseMoveEvent() creates its QDrag with this view as the source, which is what makes the first
// comparison work.
BrowserDropHandler::Origin originOf(const QDropEvent* event, const QObject* view)
{
    if (event->source() == view)
        return BrowserDropHandler::Origin::ThisView;
    return event->source() ? BrowserDropHandler::Origin::OtherOwnView : BrowserDropHandler::Origin::OtherProgram;
}

} // namespace

void FileBrowserTreeView::setUpDragAndDrop()
{
    setDropIndicatorShown(false); // the delegate marks the target row
    mHoverExpander = new BrowserHoverExpander(this);
    connect(mHoverExpander, &BrowserHoverExpander::expandRequested, this,
            [this](const QPersistentModelIndex& row) { expand(row); });
}

// The handler is tied to one model, so a new model needs a new handler. Deleting the old one also
// drops its connections, so no signal arrives twice.
void FileBrowserTreeView::attachDropHandler(FileBrowserModel* model)
{
    delete mDropHandler;
    mDropHandler = new BrowserDropHandler(model, this);
    connect(mDropHandler, &BrowserDropHandler::pathsDropped, this, &FileBrowserTreeView::pathsDropped);
    connect(mDropHandler, &BrowserDropHandler::statusMessage, this, &FileBrowserTreeView::statusMessage);
    connect(mDropHandler, &BrowserDropHandler::statusWarning, this, &FileBrowserTreeView::statusWarning);
    connect(mDropHandler, &BrowserDropHandler::entriesMoved, this, [this] {
        // Makes the next performRefresh() skip one "Refreshed" message; the flag is cleared there.
        mSuppressRefreshMessage = true;
        scheduleRefresh({});
    });
}

// Copies the URL setting on each use, so a changed setting or a replaced handler needs no extra
// step. The result is null until a handler is attached.
BrowserDropHandler* FileBrowserTreeView::syncedDropHandler() const
{
    if (mDropHandler)
        mDropHandler->setAcceptsUrlDrops(mAcceptsUrlDrops);
    return mDropHandler;
}

void FileBrowserTreeView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & (Qt::LeftButton | Qt::MiddleButton))) {
        mPressed = false;
        QTreeView::mouseMoveEvent(event);
        return;
    }
    // With a button held the base class would extend the selection; here it starts a drag.
    const QModelIndexList selected = selectionModel()->selectedRows(0);
    // The distance is the sum of both axes and must exceed the threshold: with a threshold of 10,
    // a move of 6 and 4 does nothing, while 7 and 4 starts the drag.
    if (!mPressed || !mDropHandler || selected.isEmpty()
        || (event->position().toPoint() - mPressPosition).manhattanLength() <= QApplication::startDragDistance())
        return;
    QModelIndexList rows;
    for (const QModelIndex& index : selected)
        rows << mProxyModel->mapToSource(index);
    // Must come before exec(), which runs until the drag ends: this view's own drag events arrive
    // during that call and use the handler. Clearing mPressed first keeps a later move from
    // starting a second drag.
    mDropHandler->setDraggedRows(rows);
    mPressed = false;
    buildDragPixmap();
    // Qt deletes the drag once it has ended.
    auto* drag = new QDrag(this);
    drag->setPixmap(mDragPixmap);
    drag->setMimeData(mFileBrowserModel->mimeData(rows));
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

void FileBrowserTreeView::buildDragPixmap()
{
    const QStringList lines = dragPixmapLines(selectionModel()->selectedRows(0));
    mDragPixmap = paintDragPixmap(lines, font(), palette().color(QPalette::BrightText), qApp->devicePixelRatio());
}

void FileBrowserTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    BrowserDropHandler* handler = syncedDropHandler();
    const auto origin = originOf(event, this);
    if (!handler || !handler->acceptsEnter(event->mimeData(), event->possibleActions(), origin))
        return;
    // Folders open with animation only while a drag is over the view; clearDropHighlight()
    // switches it off again.
    setAnimated(true);
    // A drag from this view is offered as a move, whatever was proposed; a drag from elsewhere
    // keeps its proposed action.
    if (origin == BrowserDropHandler::Origin::ThisView) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void FileBrowserTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    BrowserDropHandler* handler = syncedDropHandler();
    if (!handler || !mFileBrowserModel || mFileBrowserModel->connectionState() != FileBrowserModel::Connected) {
        event->ignore();
        return;
    }
    const auto origin = originOf(event, this);
    const Qt::DropAction action = origin == BrowserDropHandler::Origin::ThisView ? Qt::MoveAction : Qt::CopyAction;
    // Called before the decision below, because the base class accepts or ignores the event by its
    // own rules and the last call wins.
    QTreeView::dragMoveEvent(event); // scrolls near the edges

    const QPoint position = event->position().toPoint();
    QModelIndex row = indexAt(position);
    // Pointing at any column counts as pointing at the row.
    if (row.isValid())
        row = row.siblingAtColumn(0);
    if (!handler->updateTarget(mProxyModel->mapToSource(row), origin)) {
        event->ignore();
        return;
    }
    if (row.isValid() && (row.data(FileBrowserModel::FileTypeRole).toInt() & zx::velmorant::FileEntry::Folder))
        mHoverExpander->hoverFolder(row, !isExpanded(row), position);
    else if (row.isValid())
        mHoverExpander->stop();
    // updateTarget() has just chosen the marks. The handler works with source indexes and the
    // delegate compares proxy indexes, hence the mapping back.
    mDelegate->setDropTarget(mProxyModel, mProxyModel->mapFromSource(handler->markedFolder()),
                             mProxyModel->mapFromSource(handler->markedFile()));
    event->setDropAction(action);
    event->accept();
}

void FileBrowserTreeView::dragLeaveEvent(QDragLeaveEvent*)
{
    clearDropHighlight();
}

// Undoes what entering and moving set up. Leaving and dropping both come through here, so new drag
// state should be reset here too.
void FileBrowserTreeView::clearDropHighlight()
{
    mDelegate->setDropTarget(mProxyModel, QModelIndex(), QModelIndex());
    mHoverExpander->stop();
    setAnimated(false);
    mDragPixmap = QPixmap();
    if (mDropHandler)
        mDropHandler->clearTarget();
}

void FileBrowserTreeView::dropEvent(QDropEvent* event)
{
    clearDropHighlight();
    BrowserDropHandler* handler = syncedDropHandler();
    // A missing handler and a refused drop are treated alike: the event is ignored.
    if (!handler || !handler->drop(event->mimeData(), event->modifiers(), originOf(event, this))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}
