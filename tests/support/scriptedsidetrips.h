/*
 * Puts a test's function in place of the installed LocationSideTrips and restores the former one
 * at the end. Nested instances must therefore end in reverse order of their creation.
 */
#pragma once

#include "core/common/seam.h"
#include "ui/locations/locationsidetrips.h"

#include <functional>

// Takes the Location windows' side trips while it lives: the test's function gets each one.
class ScriptedSideTrips : public LocationSideTrips {
public:
    using Take = std::function<void(Trip trip, const Location& location, QWidget* parent)>;

    explicit ScriptedSideTrips(Take take) : mTake(std::move(take)), mPrevious(Seam<LocationSideTrips>::get())
    {
        // mPrevious is already read at this point; installing first would make this object its own
        // predecessor.
        Seam<LocationSideTrips>::install(this);
    }
    ~ScriptedSideTrips() override { Seam<LocationSideTrips>::install(mPrevious); }
    ScriptedSideTrips(const ScriptedSideTrips&) = delete;
    ScriptedSideTrips& operator=(const ScriptedSideTrips&) = delete;

    void take(Trip trip, const Location& location, QWidget* parent) override { mTake(trip, location, parent); }

private:
    Take mTake;
    LocationSideTrips* mPrevious = nullptr;
};
