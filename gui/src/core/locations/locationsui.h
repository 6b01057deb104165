#pragma once

#include "core/locations/location.h"

#include <QString>
#include <QStringList>

// What the Locations model asks of the windows above it. Each call dims the main window while its
// dialog is open, as every modal dialog of the program does.
class LocationsUi {
public:
    virtual ~LocationsUi() = default;

    // The Location editor: 1 when the user saved (then *result holds the Location), else 0.
    virtual int runEditor(const Location& location, const QString& currentName, Location* result, int editing) = 0;
    // Asks whether to trust a connect link's server identity; may pin it into *location.
    virtual bool confirmLinkIdentity(Location& location) = 0;
    // Files to import; empty when cancelled.
    virtual QStringList chooseImportFiles(const QString& title, const QString& folder, const QString& filter) = 0;
    // Where to export and whether passwords go along; false when cancelled.
    virtual bool chooseExport(const QString& title, QString* folder, bool* includePasswords) = 0;
};
