#pragma once

#include "core/values/statusmessage.h"

#include <boost/filesystem/path.hpp>

#include <QFont>
#include <QTreeView>

class FilesModel;
class FilesProxyModel;
class QMimeData;
class QShortcut;

// Shows a FilesModel, sorted, removes the selected items on Delete or Backspace, paints
// "No Files" when empty and, when its host turns drops on, takes browser rows and local files.
class FilesTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit FilesTreeView(QWidget* parent = nullptr);

    FilesProxyModel* proxyModel() const { return mProxy; }
    void setAcceptUrls(bool accept) { mAcceptUrls = accept; }
    void setFolder(const boost::filesystem::path& folder) { mFolder = folder; }

    void removeSelected();
    // The drop itself; ownDrag says whether the drag began in this program.
    void handleDrop(const QMimeData* mime, bool ownDrag);

signals:
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);
    void topItemChanged(QModelIndex index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    FilesModel* filesModel() const;
    void setUpHeader(int oldCount, int newCount);
    void updateTopItem();
    void paintEmptyState();
    void fitFonts(const QRect& rect, const QFont& base);

    QModelIndex mLastTopIndex;
    FilesProxyModel* mProxy;
    bool mAcceptUrls = false;
    boost::filesystem::path mFolder;
    QFont mTitleFont;
    QFont mHintFont;
    bool mFontsNeedFitting = true;
    QShortcut* mDeleteShortcut;
    QShortcut* mBackspaceShortcut;
};
