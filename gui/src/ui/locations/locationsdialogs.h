/*
 * Declares the widget side of LocationsUi; the class holds no state, so calls do not depend on one
 * another.
 */
#pragma once

#include "core/locations/locationsui.h"

// The Locations model's dialogs, over the main window.
class LocationsDialogs : public LocationsUi {
public:
    int runEditor(const Location& location, const QString& currentName, Location* result, int editing) override;
    bool confirmLinkIdentity(Location& location) override;
    QStringList chooseImportFiles(const QString& title, const QString& folder, const QString& filter) override;
    // Writes folder and includePasswords only when it returns true.
    bool chooseExport(const QString& title, QString* folder, bool* includePasswords) override;
};
