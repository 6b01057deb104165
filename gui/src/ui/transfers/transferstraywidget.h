#pragma once

#include "core/transfers/transferactions.h"

#include <QDialog>
#include <QPointer>

class DialogBanner;
class QAbstractItemModel;
class QGraphicsOpacityEffect;
class QMenu;
class QPropertyAnimation;
class QShortcut;
class QVBoxLayout;
class TransferTrayTreeView;
class TransfersProxyModel;
class TransfersWidget;

// The popup the tray icon shows: the outgoing transfers in a short list, keys and a menu to
// suspend, resume, delete and cancel them, and ways to the transfers page and out of the
// program. It fades in when shown and out before it hides. What it asks of the main window it
// asks by signal, which the main window connects.
class TransfersTrayWidget : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 32;
    static constexpr int kMaxRows = 12;

    TransfersTrayWidget();

    void setModel(QAbstractItemModel* model);
    void setTransfersPage(TransfersWidget* page);
    void adjustHeight();
    void fadeOut();
    TransfersProxyModel* proxyModel() const { return mProxyModel; }
    TransferTrayTreeView* view() const { return mView; }
    DialogBanner* banner() const { return mBanner; }
    TransferIds selectedTransferIds() const;

    void showTransfersPage();
    void showContextMenu(const QPoint& position);
    // The context menu's entries, for showContextMenu and its tests.
    void fillContextMenu(QMenu& menu);

    QShortcut* mSuspendShortcut = nullptr;
    QShortcut* mResumeShortcut = nullptr;
    QShortcut* mCancelShortcut = nullptr;
    QShortcut* mDeleteShortcut = nullptr;
    QShortcut* mBackspaceShortcut = nullptr;
    QShortcut* mShowTransfersShortcut = nullptr;

signals:
    void mainWindowRequested();
    void transfersPageRequested();
    void quitRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createShortcuts();
    void createFade();
    void suspendSelected();
    void resumeSelected();
    void cancelSelected();
    void deleteSelected();

    TransferTrayTreeView* mView = nullptr;
    DialogBanner* mBanner = nullptr;
    QAbstractItemModel* mSourceModel = nullptr;
    TransfersProxyModel* mProxyModel = nullptr;
    QVBoxLayout* mLayout = nullptr;
    QPointer<TransfersWidget> mTransfersPage;
    QGraphicsOpacityEffect* mOpacityEffect = nullptr;
    QPropertyAnimation* mFadeAnimation = nullptr;
};
