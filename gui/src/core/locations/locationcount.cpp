/*
 * Reports the list's row count, so temporary Locations aren't counted.
 */
#include "core/locations/locationcount.h"

#include "core/locations/locationmodel.h"

int locationCount()
{
    return LocationModel::sSingleton ? LocationModel::sSingleton->rowCount() : 0;
}
