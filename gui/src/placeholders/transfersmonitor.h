#pragma once

#include <QObject>

#include <memory>

class QSettings;

// Placeholder until the transfers monitor is built: keeps the arrival history it is given so
// that loading and saving it at start and quit already round-trip.
class TransfersMonitor : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<TransfersMonitor> sSingleton;

    void loadHistory(QSettings& settings);
    void saveHistory(QSettings& settings) const;

signals:
    void transfersUpdate();

private:
    QList<QVariantMap> mHistory;
};
