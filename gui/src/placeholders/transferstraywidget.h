#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractItemModel;
class QSortFilterProxyModel;
class TransfersWidget;

// Stands in for the tray's transfers popup until the transfer views are built.
class TransfersTrayWidget : public QWidget {
    Q_OBJECT
public:
    TransfersTrayWidget();

    void setModel(QAbstractItemModel* model);
    QSortFilterProxyModel* proxyModel() const { return mProxyModel; }
    void adjustHeight();
    void fadeOut();

    QPointer<TransfersWidget> mTransfersWidget;

private:
    QSortFilterProxyModel* mProxyModel = nullptr;
};
