#pragma once

#include "ui/locations/locationsidetrips.h"

// The real side trips: the connection test and console through the diagnostics seam; until the
// configuration window exists, the user is told so.
class SideTripWindows : public LocationSideTrips {
public:
    void take(Trip trip, const Location& location, QWidget* parent) override;
};
