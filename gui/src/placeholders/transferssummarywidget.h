#pragma once

#include <QWidget>

class QSortFilterProxyModel;

// Stands in for the transfers summary strip until the transfer views are built.
class TransfersSummaryWidget : public QWidget {
    Q_OBJECT
public:
    explicit TransfersSummaryWidget(QWidget* parent = nullptr);

    QSortFilterProxyModel* proxyModel() const { return mProxyModel; }
    void updateSummary();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSortFilterProxyModel* mProxyModel;
};
