#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractItemModel;
class QSortFilterProxyModel;
class TransfersWidget;

// Stands in for the tray's transfers popup until the transfer views are built. Like any popup it
// closes on Escape and when another window takes the focus.
class TransfersTrayWidget : public QWidget {
    Q_OBJECT
public:
    TransfersTrayWidget();

    void setModel(QAbstractItemModel* model);
    QSortFilterProxyModel* proxyModel() const { return mProxyModel; }
    void adjustHeight();
    void fadeOut();

    QPointer<TransfersWidget> mTransfersWidget;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSortFilterProxyModel* mProxyModel = nullptr;
};
