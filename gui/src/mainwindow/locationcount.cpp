/*
 * Reports the location model's row count, or 0 without a model.
 */
#include "mainwindow/locationcount.h"

#include "locations/locationmodel.h"

int locationCount()
{
    return LocationModel::sSingleton ? LocationModel::sSingleton->rowCount() : 0;
}
