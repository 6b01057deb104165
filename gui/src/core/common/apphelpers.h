#pragma once

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QVariantMap>
#include <QList>

// The user's profile folder.
QString homeDirectory();

// The clock style of time texts; the application object sets it from the user's setting.
void setUse24HourClock(bool use24Hours);
bool use24HourClock();

// "h:mm:ss" or "h:mm:ss AP".
QString formatTime(const QDateTime& dateTime);
// Short locale date and formatTime, or empty for an invalid date-time.
QString formatDateTime(const QDateTime& dateTime);

void copySettings(const QSettings& source, QSettings& destination, bool keepExisting);
void writeSettingsGroup(const QVariantMap& values, QSettings& settings, const QString& group);
// Writes entries from firstIndex on as elements 0..; count -1 writes to the end of the list.
void writeSettingsArray(const QList<QVariantMap>& entries, QSettings& settings, const QString& name, int firstIndex,
                        int count);
