/*
 * Keeps one location list for the whole test process, with the user settings sent to a temporary
 * folder before the list is made.
 */
#include "configlocations.h"

#include "core/locations/locationmodel.h"

#include <QSettings>
#include <QUuid>

ConfigLocations& ConfigLocations::instance()
{
    static ConfigLocations locations;
    return locations;
}

ConfigLocations::ConfigLocations()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, mSettings.path());
    // An existing model is reused, so tests and windows see the same list.
    mModel = LocationModel::sSingleton ? LocationModel::sSingleton : new LocationModel;
}

Location::ID ConfigLocations::add(const QString& name, const QString& address)
{
    Location location;
    location.mId = QUuid::createUuid();
    location.mName = name;
    location.mAddress = address;
    mModel->appendLocation(location);
    return location.mId;
}

void ConfigLocations::clear()
{
    // Row 0 stays. Removing row 1 moves the later rows up, so four rows take three passes.
    while (mModel->rowCount() > 1)
        mModel->removeRows(1, 1);
}
