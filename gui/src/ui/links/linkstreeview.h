#pragma once

#include "core/links/linktype.h"

#include <QModelIndexList>
#include <QTreeView>
#include <QUrl>

class QMenu;
class QShortcut;

// What the download and shared-folder views share: set-up, the six shortcuts enabled by the
// selection, the context menu, and copying the selected links.
class LinksTreeView : public QTreeView {
    Q_OBJECT
public:
    void copySelectedLinks();
    virtual void shareSelectedLink() = 0;
    void showContextMenu(const QPoint& position);
    void updateShortcuts();
    // The menu showContextMenu opens, owned by the caller.
    QMenu* createContextMenu();

    // The selected rows (column 0) that are links, not groups.
    QModelIndexList selectedLinkRows() const;

    LinkType linkType() const { return mType; }

signals:
    void requestDeleteSelected();
    void requestRefresh();
    void requestUpdateSelectedLink();

protected:
    LinksTreeView(LinkType type, QWidget* parent);

    void keyPressEvent(QKeyEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

    // Whether Ctrl+U may act on a single selected link row.
    virtual bool canUpdate(const QModelIndex& linkRow) const;
    // The first selected link row, when the first selected row is one; else invalid.
    QModelIndex firstSelectedLink() const;
    // A cell of that row's source model row: the link's raw value in a column.
    QVariant linkValue(const QModelIndex& linkRow, int column) const;
    QUrl linkUrl(const QModelIndex& linkRow) const;
    QWidget* dialogParent();

private:
    void addMenuEntry(QMenu* menu, const QString& text, QShortcut* shortcut, bool* added);

    const LinkType mType;
    QShortcut* mDeleteShortcut;
    QShortcut* mBackspaceShortcut;
    QShortcut* mCopyShortcut;
    QShortcut* mShareShortcut;
    QShortcut* mUpdateShortcut;
    QShortcut* mRefreshShortcut;
};
