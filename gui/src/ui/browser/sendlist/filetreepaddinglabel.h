#pragma once

#include "core/values/filesdata.h"
#include "core/values/statusmessage.h"
// Not first: moc cannot parse <compare> as the first header it reads.
#include "apiclient/RemotePath.h"

#include <QLabel>

class QMimeData;

// The empty zone under a Location panel's browser tree: browser rows dropped here go into the
// folder the panel shows.
class FileTreePaddingLabel : public QLabel {
    Q_OBJECT
public:
    explicit FileTreePaddingLabel(QWidget* parent = nullptr);

    void setPath(const zx::velmorant::RemotePath& path) { mFolder = path.genericString(); }
    const boost::filesystem::path& folder() const { return mFolder; }
    void setAcceptUrls(bool accept) { mAcceptUrls = accept; }

    // The drop itself; ownDrag says whether the drag began in this program.
    void handleDrop(const QMimeData* mime, Qt::KeyboardModifiers modifiers, bool ownDrag);

signals:
    void pathsDropped(QList<FilesData> paths, Qt::KeyboardModifiers modifier = Qt::NoModifier);
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    boost::filesystem::path mFolder;
    bool mAcceptUrls = false;
};
