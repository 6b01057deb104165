#pragma once

#include "core/values/filesdata.h"
#include "core/values/statusmessage.h"

#include <QObject>
#include <QPersistentModelIndex>

#include <functional>
#include <vector>

class FileBrowserModel;
class QMimeData;

// What a browser view does with drops, apart from the view: where a drop would land, moving the
// view's own rows (asking before a name is overwritten), and turning rows from the other panel
// or local files into items for a transfer. The view feeds it source-model rows and where the
// drag came from; tests feed it the same.
class BrowserDropHandler : public QObject {
    Q_OBJECT
public:
    enum class Origin { ThisView, OtherOwnView, OtherProgram };
    enum OverwriteAnswer { No = 0, Yes = 1, YesToAll = 2, Cancel = 3 };
    using AskOverwrite = std::function<int(const QString& name)>;
    using MoveEntry = std::function<bool(const QPersistentModelIndex& entry, const QPersistentModelIndex& target)>;

    explicit BrowserDropHandler(FileBrowserModel* model, QObject* parent = nullptr);

    void setAcceptsUrlDrops(bool accept) { mAcceptsUrlDrops = accept; }
    bool acceptsUrlDrops() const { return mAcceptsUrlDrops; }
    void setAskOverwrite(AskOverwrite ask) { mAskOverwrite = std::move(ask); }
    void setMoveEntry(MoveEntry move) { mMoveEntry = std::move(move); }

    // The rows of a drag started in the view (source model, column 0).
    void setDraggedRows(const QModelIndexList& rows);

    bool acceptsEnter(const QMimeData* mime, Qt::DropActions possibleActions, Origin origin) const;
    // Where a drop on this source row (column 0; invalid over empty space) would land. False when
    // nothing may be dropped there.
    bool updateTarget(const QModelIndex& row, Origin origin);
    void clearTarget();
    const QString& dropPath() const { return mDropPath; }
    const QPersistentModelIndex& markedFolder() const { return mMarkedFolder; }
    const QPersistentModelIndex& markedFile() const { return mMarkedFile; }

    // False when the drop is refused (no target, not connected).
    bool drop(const QMimeData* mime, Qt::KeyboardModifiers modifiers, Origin origin);

signals:
    void pathsDropped(QList<FilesData> paths, Qt::KeyboardModifiers modifier);
    // Rows moved: the view reloads its folder without announcing it.
    void entriesMoved();
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);

private:
    // A row held across a drag or a question: kept with the path it showed, so that a row that
    // now shows something else (the tree was refreshed meanwhile) is never acted on.
    struct HeldRow {
        QPersistentModelIndex index;
        QString path;
        QString name;
    };

    HeldRow hold(const QModelIndex& index) const;
    bool stillHolds(const HeldRow& row) const;
    bool isDragged(const QModelIndex& index) const;
    void moveDraggedRows();
    void dropUrls(const QList<QUrl>& urls);
    int askWithDialog(const QString& name);

    FileBrowserModel* mModel;
    bool mAcceptsUrlDrops = false;
    AskOverwrite mAskOverwrite;
    MoveEntry mMoveEntry;
    std::vector<HeldRow> mDraggedRows;
    HeldRow mDropTarget;
    QString mDropPath;
    QPersistentModelIndex mMarkedFolder;
    QPersistentModelIndex mMarkedFile;
};
