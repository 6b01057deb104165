#pragma once

#include <QString>
#include <QUuid>

#include <set>
#include <vector>

class QSettings;

// The Locations whose servers the transfers monitor polls, as the servers filter chooses them.

// Makes the monitor poll exactly these Locations; restart also restarts those already polled.
// Matched by id, so two Locations that share a name are never switched together.
void applyMonitoredLocationIds(const std::set<QUuid>& ids, bool restart);

// The same for callers that only know the filter's texts: the Locations carrying those names.
void applyMonitoredLocations(const std::set<QString>& checkedNames, bool restart);

// The saved ids, or defaults when nothing was saved; ids that do not parse are skipped.
std::vector<QUuid> readMonitoredLocations(const QSettings& settings, const std::vector<QUuid>& defaults);
void writeMonitoredLocations(QSettings& settings, const std::vector<QUuid>& ids);
