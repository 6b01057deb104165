/*
 * Reads the embedded server's start settings and turns stored numbers into the forms used at
 * start: a port, a driver name and a logger mask. A stored port is corrected on reading; the store
 * itself is left as it is.
 */
#include "core/common/startupsettings.h"

#include "arch/Logger.h"

StartupSettings readStartupSettings(const QSettings& settings)
{
    StartupSettings s;
    s.receivePort = receivePortFromSetting(settings.value("server/receivePort", 0).toInt());
    s.telemetryEnabled = settings.value("server/telemetryEnabled", false).toBool();
    s.saveSessionLogs = settings.value("server/saveSessionLogs", true).toBool();
    s.fileDriverType = settings.value("server/fileDriverType", 0).toInt();
    s.maxFileWriteCacheSize = settings.value("server/maxFileWriteCacheSize", qulonglong(1073741824)).toULongLong();
    s.logLevel = settings.value("server/logLevel", 3).toInt();
    return s;
}

uint16_t receivePortFromSetting(int stored)
{
    // 70000 becomes 4464; 66000 becomes 464, which is below 1024 and so gives 0.
    const auto port = uint16_t(uint32_t(stored) & 0xffff);
    return port < 1024 ? 0 : port;
}

std::string fileDriverText(int fileDriverType)
{
    return fileDriverType == 0 ? "mem_map" : "raw";
}

int logMaskForLevel(int level)
{
    static const int masks[] = {0, 8, 12, 14, 15, 47};
    // -1 turns into 4294967295, so the one comparison below covers both ends of the table.
    const auto index = unsigned(level);
    return index < std::size(masks) ? masks[index] : 63;
}

int clientLogMask(bool logFileOpened, int level)
{
    if (logFileOpened)
        return logMaskForLevel(level);
    return LogLevel::Error | LogLevel::Warning | LogLevel::Info;
}
