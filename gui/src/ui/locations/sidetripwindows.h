#pragma once

#include "ui/locations/locationsidetrips.h"

// The real side trips: the connection test through its own seam; until the configuration and
// console windows exist, the user is told so.
class SideTripWindows : public LocationSideTrips {
public:
    void take(Trip trip, const Location& location, QWidget* parent) override;
};
