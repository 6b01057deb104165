#pragma once

#include <cstdint>

class QSettings;

// The embedded server's stored start settings, as the settings dialog and the connection test
// read and write them. They take effect when the program next starts its server.
struct ServerSettings {
    int fileDriverType = 0; // 0 memory map, 1 raw
    uint16_t receivePort = 0;
    bool telemetryEnabled = false;
    bool saveSessionLogs = true;

    bool operator==(const ServerSettings& other) const = default;
};

// Each key with its default when absent; the port is read unsigned and cut to 16 bits.
ServerSettings readServerSettings(const QSettings& settings);
// Writes all four "server/" keys.
void writeServerSettings(const ServerSettings& serverSettings, QSettings& settings);
