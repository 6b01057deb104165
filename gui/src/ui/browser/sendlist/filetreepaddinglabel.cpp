/*
 * A blank drop area that owns no model: it converts dropped browser rows or local files into items
 * relative to its folder and hands them on through pathsDropped. Conversion errors go out as
 * status messages.
 */
#include "ui/browser/sendlist/filetreepaddinglabel.h"

#include "core/browser/dragdrop/browserdragpayload.h"
#include "core/browser/sendlist/filesdatafromurls.h"
#include "core/common/statushub.h"

#include <QDropEvent>
#include <QMimeData>

// The two line breaks give the label the height of three empty lines.
FileTreePaddingLabel::FileTreePaddingLabel(QWidget* parent) : QLabel(QStringLiteral("\n\n"), parent)
{
    StatusHub::relay(this);
}

void FileTreePaddingLabel::dragEnterEvent(QDragEnterEvent* event)
{
    // The shared payload check decides first; URLs are considered only if it did not accept the
    // drag.
    BrowserDragPayload::acceptDragEnter(event);
    if (!event->isAccepted() && mAcceptUrls && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// The zone has no hover marks of its own: the enter decision stands for the whole drag.
void FileTreePaddingLabel::dragMoveEvent(QDragMoveEvent*) {}

void FileTreePaddingLabel::dragLeaveEvent(QDragLeaveEvent*) {}

void FileTreePaddingLabel::dropEvent(QDropEvent* event)
{
    handleDrop(event->mimeData(), event->modifiers(), BrowserDragPayload::isOwnDrag(event));
    event->acceptProposedAction();
}

void FileTreePaddingLabel::handleDrop(const QMimeData* mime, Qt::KeyboardModifiers modifiers, bool ownDrag)
{
    if (!mime->hasUrls()) {
        if (!ownDrag)
            return;
        const QList<FilesData> items = BrowserDragPayload::toFilesData(BrowserDragPayload::fromMimeData(mime), mFolder);
        // An empty result emits nothing, so receivers of pathsDropped get at least one item.
        if (!items.isEmpty())
            emit pathsDropped(items, modifiers);
        return;
    }
    // Local files need a folder to be placed in, so without one they are ignored.
    if (!mAcceptUrls || mFolder.empty())
        return;
    try {
        const QList<FilesData> items = filesDataFromUrls(mime->urls(), mFolder);
        // Keyboard modifiers are passed on for browser rows only; local files report none,
        // whatever keys are held.
        if (!items.isEmpty())
            emit pathsDropped(items, Qt::NoModifier);
    } catch (const std::exception& error) {
        emit statusMessage(StatusMessage((tr("Error processing dropped paths: ") + QString::fromLocal8Bit(error.what())).simplified()));
    }
}
