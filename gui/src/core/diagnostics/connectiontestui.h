#pragma once

class Location;
class QWidget;

// How windows below the diagnostics windows open them for a Location: app/ installs the windows,
// tests a scripted answer (Seam<ConnectionTestUi>).
class ConnectionTestUi {
public:
    virtual ~ConnectionTestUi() = default;

    // Runs the connection test window for the Location over parent until the user closes it.
    virtual void runConnectionTest(const Location& location, QWidget* parent) = 0;
    // Opens a connection console for the Location beside parent; it lives until the user closes it.
    virtual void openConnectionConsole(const Location& location, QWidget* parent) = 0;
};
