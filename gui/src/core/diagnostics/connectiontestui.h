#pragma once

class Location;
class QWidget;

// How windows below the connection test's own open it for a Location: app/ installs the window,
// tests a scripted answer (Seam<ConnectionTestUi>).
class ConnectionTestUi {
public:
    virtual ~ConnectionTestUi() = default;

    // Runs the connection test window for the Location over parent until the user closes it.
    virtual void runConnectionTest(const Location& location, QWidget* parent) = 0;
};
