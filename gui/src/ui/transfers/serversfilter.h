#pragma once

#include <QObject>
#include <QUuid>

#include <set>
#include <vector>

class QSettings;

namespace zx {
class FlagComboBox;
}

// The servers filter of the transfers page: one row per Location, and its checked rows are the
// Locations the transfers monitor polls. Rows are matched by Location id, never by name.
class ServersFilter : public QObject {
    Q_OBJECT
public:
    ServersFilter(zx::FlagComboBox* combo, QObject* parent);

    std::set<QUuid> checkedIds() const;
    // Monitors exactly the checked Locations; restart also restarts those already polled.
    void applyMonitoredLocations(bool restart);

    void readSettings(const QSettings& settings, const std::vector<QUuid>& defaultLocations);
    void writeSettings(QSettings& settings) const;

signals:
    // A Location name shown in the lists changed; their Source and Destination cells need a refresh.
    void locationNamesChanged();

private:
    void onServersChecked();
    void onServerAddedToMonitor(QUuid id);
    void onLocationAdded(QUuid id);
    void onLocationAboutToBeDeleted(QUuid id);
    void onLocationNameChanged(QUuid id, const QString& newName);

    int rowOf(const QUuid& id) const;
    int rowFor(const QString& name) const;
    void removeRow(int row);

    zx::FlagComboBox* mCombo = nullptr;
};
