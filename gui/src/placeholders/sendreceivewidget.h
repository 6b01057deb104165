#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

class QSplitter;

// Stands in for the send-and-receive page until it is built.
class SendReceiveWidget : public QWidget {
    Q_OBJECT
public:
    explicit SendReceiveWidget(QWidget* parent = nullptr);

    void readSettings();
    QList<QUuid> panelLocations() const;

    QSplitter* mSplitter;
    bool mStartTransferImmediately = false;

signals:
    void sharedLinkCreated();
    void uploadToSharedPath();
};
