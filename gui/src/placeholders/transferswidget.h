#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

class QAbstractItemModel;

// Stands in for the transfers page until the transfer views are built.
class TransfersWidget : public QWidget {
    Q_OBJECT
public:
    explicit TransfersWidget(QWidget* parent = nullptr);

    void setModels(QAbstractItemModel* transfersModel, QAbstractItemModel* recvTransfersModel);
    void readSettings(const QList<QUuid>& defaultLocations);
    void writeSettings();
    void selectTransfer(const QString& id);
    void showTransferDetails(bool show);

    // The transfer last asked for by selectTransfer; the real page selects its row.
    QString mRequestedTransfer;

signals:
    void showSendReceivePanel();
    void transferCounts(int showingCount, int allCount);
    void enableDownloadSharedFiles(bool enable);
};
