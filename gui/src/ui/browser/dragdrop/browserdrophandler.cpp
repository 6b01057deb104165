/*
 * Works out where a drag over a browser view would land and carries out the drop. setDraggedRows
 * records the view's own rows, updateTarget stores the folder under the pointer, and drop then
 * acts on that stored folder, so an accepted updateTarget has to come before it. Rows of the same
 * view are moved through the model; rows of another view and local files leave as FilesData items
 * through pathsDropped. Rows are kept with the path they showed, and a move compares that path
 * again first.
 */
#include "ui/browser/dragdrop/browserdrophandler.h"

#include "core/browser/dragdrop/browserdragpayload.h"
#include "core/browser/sendlist/filesdatafromurls.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/dialogs/overwritedialog.h"

#include <QMimeData>
#include <QSet>
#include <QWidget>

using zx::velmorant::FileEntry;

// Both hooks start with working defaults, the dialog and the model's movePath; setAskOverwrite and
// setMoveEntry replace them.
BrowserDropHandler::BrowserDropHandler(FileBrowserModel* model, QObject* parent)
    : QObject(parent), mModel(model), mAskOverwrite([this](const QString& name) { return askWithDialog(name); }),
      mMoveEntry([model](const QPersistentModelIndex& entry, const QPersistentModelIndex& target) {
          return model->movePath(entry, target);
      })
{
}

BrowserDropHandler::HeldRow BrowserDropHandler::hold(const QModelIndex& index) const
{
    return {QPersistentModelIndex(index), mModel->data(index, FileBrowserModel::FilePathRole).toString(),
            index.isValid() ? index.data(Qt::EditRole).toString() : QString()};
}

// A persistent index turns invalid when its row is removed, and the lookup then gives the current
// folder. With /a shown and its row /a/b removed, /a is compared with /a/b and the row no longer
// holds.
bool BrowserDropHandler::stillHolds(const HeldRow& row) const
{
    if (row.path.isEmpty())
        return false;
    // An invalid index stands for the current folder, which must not have changed either.
    return mModel->data(row.index, FileBrowserModel::FilePathRole).toString() == row.path;
}

void BrowserDropHandler::setDraggedRows(const QModelIndexList& rows)
{
    mDraggedRows.clear();
    for (const QModelIndex& row : rows)
        mDraggedRows.push_back(hold(row));
}

bool BrowserDropHandler::isDragged(const QModelIndex& index) const
{
    for (const HeldRow& row : mDraggedRows) {
        if (row.index == index)
            return true;
    }
    return false;
}

bool BrowserDropHandler::acceptsEnter(const QMimeData* mime, Qt::DropActions possibleActions, Origin origin) const
{
    if (mModel->connectionState() != FileBrowserModel::Connected || !(possibleActions & Qt::CopyAction))
        return false;
    // URLs decide first: data that carries both URLs and rows is judged by mAcceptsUrlDrops alone.
    if (mime->hasUrls())
        return mAcceptsUrlDrops;
    return origin != Origin::OtherProgram && BrowserDragPayload::hasPayload(mime);
}

bool BrowserDropHandler::updateTarget(const QModelIndex& row, Origin origin)
{
    if (mModel->connectionState() != FileBrowserModel::Connected)
        return false;
    if (!row.isValid()) {
        mDropTarget = hold(QModelIndex());
        mDropPath = mDropTarget.path;
        mMarkedFolder = QPersistentModelIndex();
        mMarkedFile = QPersistentModelIndex();
        return true;
    }
    const int type = row.data(FileBrowserModel::FileTypeRole).toInt();
    if (type & FileEntry::Folder) {
        // Nothing may be moved into itself or one of its own subfolders.
        for (QModelIndex up = row; origin == Origin::ThisView && up.isValid(); up = up.parent()) {
            // The walk goes from the target up to the top. With a dragged, a target a/b/c is tried
            // as c, b, then a, and refused there.
            if (isDragged(up))
                return false;
        }
        mDropTarget = hold(row);
        mMarkedFolder = row;
        mMarkedFile = QPersistentModelIndex();
    } else {
        if (origin == Origin::ThisView)
            return false; // a row cannot be moved onto a file
        // A drop on a file lands in the folder that holds it. For a top-level file the parent is
        // invalid, which hold reads as the current folder.
        mDropTarget = hold(row.parent());
        mMarkedFolder = row.parent();
        mMarkedFile = row;
    }
    mDropPath = mDropTarget.path;
    return true;
}

// Takes off the marks only. mDropTarget and mDropPath stay, because drop calls this first and then
// needs both.
void BrowserDropHandler::clearTarget()
{
    mMarkedFolder = QPersistentModelIndex();
    mMarkedFile = QPersistentModelIndex();
}

bool BrowserDropHandler::drop(const QMimeData* mime, Qt::KeyboardModifiers modifiers, Origin origin)
{
    clearTarget();
    if (mDropPath.isEmpty() || mModel->connectionState() != FileBrowserModel::Connected)
        return false;
    if (origin == Origin::ThisView) {
        moveDraggedRows();
    } else if (!mime->hasUrls()) {
        // Rows only from the other panel: another program's data never becomes a transfer.
        if (origin == Origin::OtherOwnView) {
            const QList<FilesData> items = BrowserDragPayload::toFilesData(
                BrowserDragPayload::fromMimeData(mime), boost::filesystem::path(mDropPath.toStdString()));
            if (!items.isEmpty())
                emit pathsDropped(items, modifiers);
        }
    } else if (mAcceptsUrlDrops) {
        dropUrls(mime->urls());
    }
    return true;
}

void BrowserDropHandler::moveDraggedRows()
{
    // A copy, since the overwrite question can run a dialog, and the member may change while that
    // is open.
    const HeldRow target = mDropTarget;
    if (!stillHolds(target))
        return;
    std::vector<HeldRow> entries;
    for (const HeldRow& row : mDraggedRows) {
        if (QModelIndex(row.index).parent() != QModelIndex(target.index))
            entries.push_back(row);
    }
    // The names in the target, once: only the rows the model holds (a folder never listed has none).
    QSet<QString> existing;
    // Names are compared in lower case, so Report.txt clashes with report.TXT.
    for (int r = 0; r < mModel->rowCount(target.index); ++r)
        existing.insert(mModel->index(r, 0, target.index).data(Qt::EditRole).toString().toLower());

    // Yes holds for one row and YesToAll for the rest of the loop. No skips one row and the next
    // clash asks again; Cancel ends the loop but keeps the moves already made.
    int answer = Yes;
    int moved = 0;
    int failed = 0;
    for (const HeldRow& entry : entries) {
        if (answer != YesToAll && existing.contains(entry.name.toLower())) {
            answer = mAskOverwrite(entry.name);
            if (answer == Cancel)
                break;
            if (answer == No) {
                answer = Yes;
                continue;
            }
        }
        // The question and earlier moves may have changed the tree under both rows.
        const bool ok = stillHolds(entry) && stillHolds(target) && mMoveEntry(entry.index, target.index);
        // A row that changed meanwhile counts as failed, without a move being tried.
        ++(ok ? moved : failed);
    }
    if (moved > 0)
        emit entriesMoved();
    const QString item = QStringLiteral("item");
    if (failed > 0)
        emit statusWarning(StatusMessage(tr("File move: %1 %2 moved. %3 %4 failed to move.")
                                             .arg(moved)
                                             .arg(pluralize(moved, item, QString()))
                                             .arg(failed)
                                             .arg(pluralize(failed, item, QString()))));
    else if (moved > 0)
        emit statusMessage(StatusMessage(tr("File move: %1 %2 moved.").arg(moved).arg(pluralize(moved, item, QString()))));
}

void BrowserDropHandler::dropUrls(const QList<QUrl>& urls)
{
    try {
        // Exceptions from the conversion end here as a status message and do not reach Qt's event
        // handling.
        const QList<FilesData> items = filesDataFromUrls(urls, boost::filesystem::path(mDropPath.toStdString()));
        if (!items.isEmpty())
            emit pathsDropped(items, Qt::NoModifier);
    } catch (const std::exception& error) {
        emit statusMessage(StatusMessage((tr("Error processing dropped paths: ") + QString::fromLocal8Bit(error.what())).simplified()));
    }
}

int BrowserDropHandler::askWithDialog(const QString& name)
{
    // The view that owns this handler is the dialog's parent.
    ModalDimmer dimmer;
    // moveDraggedRows reads the dialog's result as an OverwriteAnswer, so it has to end with those
    // numbers, such as 3 for Cancel.
    OverwriteDialog dialog(tr("Overwrite"), tr("%1 exists in target folder. Overwrite?").arg(name),
                           qobject_cast<QWidget*>(parent()));
    return dialog.exec();
}
