/*
 * Maps the embedded server's start settings to and from the QSettings object the caller passes in.
 * The read and the write name the same four keys and must change together, or a saved value would
 * come back as its default.
 */
#include "core/common/serversettings.h"

#include <QSettings>

ServerSettings readServerSettings(const QSettings& settings)
{
    ServerSettings s;
    s.fileDriverType = settings.value(QStringLiteral("server/fileDriverType"), 0).toInt();
    // 65537 in the store comes back as port 1.
    s.receivePort = uint16_t(settings.value(QStringLiteral("server/receivePort"), 0u).toUInt());
    s.telemetryEnabled = settings.value(QStringLiteral("server/telemetryEnabled"), false).toBool();
    s.saveSessionLogs = settings.value(QStringLiteral("server/saveSessionLogs"), true).toBool();
    return s;
}

void writeServerSettings(const ServerSettings& serverSettings, QSettings& settings)
{
    settings.setValue(QStringLiteral("server/fileDriverType"), serverSettings.fileDriverType);
    settings.setValue(QStringLiteral("server/receivePort"), uint(serverSettings.receivePort));
    settings.setValue(QStringLiteral("server/telemetryEnabled"), serverSettings.telemetryEnabled);
    settings.setValue(QStringLiteral("server/saveSessionLogs"), serverSettings.saveSessionLogs);
}
