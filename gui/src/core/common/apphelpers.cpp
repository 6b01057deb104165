/*
 * Makes time texts in one process-wide clock style and copies values into QSettings stores. The
 * style is an atomic flag, so threads can set and read it without a lock. Each text reads it anew,
 * so a change shows only in texts made afterwards.
 */
#include "core/common/apphelpers.h"

#include "arch/Folders.h"

#include <QLocale>

#include <atomic>

namespace {
std::atomic<bool> gUse24HourClock{false};
}

QString homeDirectory()
{
    return QString::fromStdString(userProfileFolder());
}

void setUse24HourClock(bool use24Hours)
{
    gUse24HourClock = use24Hours;
}

bool use24HourClock()
{
    return gUse24HourClock;
}

QString formatTime(const QDateTime& dateTime)
{
    // Without AP, Qt reads h as the 24-hour clock: 15:04:05 stays "15:04:05", and with AP it
    // becomes "3:04:05 PM".
    return dateTime.time().toString(use24HourClock() ? QStringLiteral("h:mm:ss") : QStringLiteral("h:mm:ss AP"));
}

QString formatDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return {};
    return QStringLiteral("%1 %2").arg(QLocale::system().toString(dateTime.date(), QLocale::ShortFormat),
                                       formatTime(dateTime));
}

void copySettings(const QSettings& source, QSettings& destination, bool keepExisting)
{
    for (const QString& key : source.allKeys()) {
        if (keepExisting && destination.contains(key))
            continue;
        destination.setValue(key, source.value(key));
    }
}

void writeSettingsGroup(const QVariantMap& values, QSettings& settings, const QString& group)
{
    settings.beginGroup(group);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
}

void writeSettingsArray(const QList<QVariantMap>& entries, QSettings& settings, const QString& name, int firstIndex,
                        int count)
{
    // With -1, QSettings works out the array's size from the indexes written.
    settings.beginWriteArray(name, count);
    int element = 0;
    // A negative firstIndex starts at 0. With firstIndex 2, count 3 and ten entries, entries 2 to
    // 4 become elements 0 to 2.
    for (int i = std::max(firstIndex, 0); i < entries.size(); ++i) {
        if (count != -1 && element >= count)
            break;
        settings.setArrayIndex(element++);
        const QVariantMap& entry = entries[i];
        for (auto it = entry.constBegin(); it != entry.constEnd(); ++it)
            settings.setValue(it.key(), it.value());
    }
    settings.endArray();
}
