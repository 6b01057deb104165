#pragma once

class Location;
class QWidget;

// The windows the Location editor and manager visit on the way (connection test, server
// configuration, console). Some belong to subsystems above this one, so they are reached through
// this seam (Seam<LocationSideTrips>): app/ installs the windows, tests a scripted answer.
class LocationSideTrips {
public:
    enum class Trip { Test, Config, Console };

    virtual ~LocationSideTrips() = default;

    // Runs the trip's window for the Location over parent until the user closes it.
    virtual void take(Trip trip, const Location& location, QWidget* parent) = 0;
};
