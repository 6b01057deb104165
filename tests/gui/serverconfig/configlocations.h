#pragma once

#include "core/locations/location.h"

#include <QTemporaryDir>

#include <memory>

class LocationModel;

// The Locations model the configuration window looks Locations up in, over a settings store of
// its own. Made once for the test binary and kept, as the model is a process-wide object.
class ConfigLocations {
public:
    static ConfigLocations& instance();

    // Adds a remote Location with that name and address, and returns its id.
    Location::ID add(const QString& name, const QString& address);
    // Removes every Location but Local.
    void clear();
    LocationModel* model() const { return mModel; }

private:
    ConfigLocations();

    QTemporaryDir mSettings;
    LocationModel* mModel = nullptr;
};
