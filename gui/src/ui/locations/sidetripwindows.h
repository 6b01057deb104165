#pragma once

#include "ui/locations/locationsidetrips.h"

// The real side trips: the server configuration window, and the connection test and console
// through the diagnostics seam (without it, the user is told they are missing).
class SideTripWindows : public LocationSideTrips {
public:
    void take(Trip trip, const Location& location, QWidget* parent) override;
};
