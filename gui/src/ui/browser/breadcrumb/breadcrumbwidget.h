#pragma once

#include "core/values/filesdata.h"
#include "core/values/statusmessage.h"
// Not first: moc cannot parse <compare> as the first header it reads.
#include "apiclient/RemotePath.h"

#include <QWidget>

class BreadCrumbBar;
class BreadCrumbEdit;
class BreadCrumbLabel;
class QMimeData;
class QToolButton;

// The path bar above a Location's browser: back, forward and roots buttons, the crumbs of the
// folder shown (shortened to fit, scrollable to the left) and a drop zone for browser rows,
// which go into the folder shown.
class BreadCrumbWidget : public QWidget {
    Q_OBJECT
public:
    explicit BreadCrumbWidget(QWidget* parent = nullptr);

    void setPath(const zx::velmorant::RemotePath& path);
    void setNavigationEnabled(bool back, bool forward);
    BreadCrumbBar* bar() const { return mBar; }

    // The drop itself; ownDrag says whether the drag began in this program.
    void handleDrop(const QMimeData* mime, Qt::KeyboardModifiers modifiers, bool ownDrag);

signals:
    void navigate(zx::velmorant::RemotePath path);
    void navigateBack();
    void navigateForward();
    void pathsDropped(QList<FilesData> paths, Qt::KeyboardModifiers modifier = Qt::NoModifier);
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

protected:
    // Rich text fixes its colours when it is set: a theme switch sets the crumbs again.
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QToolButton* imageButton(const QString& image, const QString& name, const QString& toolTip);
    QToolButton* textButton(const QString& text, const QString& name, const QString& toolTip);
    void updateCrumbs();
    void scrollLeft();
    void showRightmost();

    QToolButton* mForwardButton;
    QToolButton* mBackButton;
    QToolButton* mRootsButton;
    QToolButton* mScrollLeftButton = nullptr;
    QToolButton* mRightmostButton = nullptr;
    BreadCrumbBar* mBar;
    BreadCrumbLabel* mLabel = nullptr;
    BreadCrumbEdit* mEdit;
    zx::velmorant::RemotePath mPath; // the folder shown, empty for the list of roots
    int mAvailableWidth = 0;
    int mStartDepth = -1;      // -1: fit the end of the path
    int mShownStartDepth = -1; // first crumb of the last layout
};
