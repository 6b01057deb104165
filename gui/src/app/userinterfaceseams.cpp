#include "app/userinterfaceseams.h"

#include "core/common/seam.h"

UserInterfaceSeams::UserInterfaceSeams()
{
    Seam<LocationsUi>::install(&mLocations);
    Seam<AppIcons>::install(&mIcons);
    Seam<ConnectionTestUi>::install(&mConnectionTest);
}

UserInterfaceSeams::~UserInterfaceSeams()
{
    Seam<ConnectionTestUi>::install(nullptr);
    Seam<AppIcons>::install(nullptr);
    Seam<LocationsUi>::install(nullptr);
}
