#pragma once

#include <QSettings>

#include <cstdint>
#include <string>

// The embedded server's settings that the entry reads before anything else runs. The settings
// dialog writes them; they take effect at the next start.
struct StartupSettings {
    uint16_t receivePort = 0;
    bool telemetryEnabled = false;
    bool saveSessionLogs = true;
    int fileDriverType = 0;
    uint64_t maxFileWriteCacheSize = 1073741824;
    int logLevel = 3;
};

StartupSettings readStartupSettings(const QSettings& settings);

// The stored port keeps its low 16 bits; a well-known port (below 1024) means "system chosen".
uint16_t receivePortFromSetting(int stored);

// "mem_map" for 0, "raw" for anything else.
std::string fileDriverText(int fileDriverType);

// Logger mask for a log level number, compared unsigned: 0 none, 1 errors, ... 6 or more (or
// negative) everything.
int logMaskForLevel(int level);

// The mask of this run: the level's mask when the client log was opened, otherwise errors,
// warnings and information on standard output, so that a failed start still leaves its reason
// in the recent lines.
int clientLogMask(bool logFileOpened, int level);
