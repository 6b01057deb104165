/*
 * Brings the monitor's polling in line with a chosen set of Locations and keeps that choice in the
 * settings as a list of id strings. Both apply functions hand a predicate to one shared loop,
 * which walks the LocationModel and starts, restarts or stops polling row by row. Reading and
 * writing share one key, and neither touches the monitor.
 */
#include "core/transfers/monitoredlocations.h"

#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"

#include <QSettings>
#include <QStringList>

namespace {

const QString kMonitoredKey = QStringLiteral("transfersView/monitoredLocations");

template <typename Wanted>
void applyToLocations(const Wanted& wanted, bool restart)
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    LocationModel* locations = LocationModel::sSingleton;
    if (!monitor || !locations)
        return;
    for (int row = 0; row < locations->rowCount(); ++row) {
        const Location* location = locations->locationAt(row);
        if (!location)
            continue;
        const QUuid id = location->mId;
        // Read before any call, so a Location already polled is left undisturbed unless restart is
        // set, and one that is not polled gets no stop.
        const bool monitoring = monitor->isMonitoring(id);
        if (wanted(*location)) {
            if (!monitoring)
                monitor->monitorLocation(id);
            else if (restart)
                monitor->restartLocation(id);
        } else if (monitoring) {
            monitor->stopMonitoringLocation(id);
        }
    }
}

} // namespace

void applyMonitoredLocationIds(const std::set<QUuid>& ids, bool restart)
{
    applyToLocations([&](const Location& location) { return ids.count(location.mId) > 0; }, restart);
}

void applyMonitoredLocations(const std::set<QString>& checkedNames, bool restart)
{
    applyToLocations([&](const Location& location) { return checkedNames.count(location.name()) > 0; }, restart);
}

std::vector<QUuid> readMonitoredLocations(const QSettings& settings, const std::vector<QUuid>& defaults)
{
    // Only an absent key brings in the defaults; a stored list whose entries all fail to parse
    // gives an empty result.
    if (!settings.contains(kMonitoredKey))
        return defaults;
    std::vector<QUuid> ids;
    for (const QString& text : settings.value(kMonitoredKey).toStringList()) {
        const QUuid id(text);
        if (!id.isNull())
            ids.push_back(id);
    }
    return ids;
}

void writeMonitoredLocations(QSettings& settings, const std::vector<QUuid>& ids)
{
    QStringList texts;
    for (const QUuid& id : ids) {
        if (!id.isNull())
            texts.append(id.toString(QUuid::WithBraces));
    }
    settings.setValue(kMonitoredKey, texts);
}
