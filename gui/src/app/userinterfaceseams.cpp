#include "app/userinterfaceseams.h"

#include "core/common/seam.h"

UserInterfaceSeams::UserInterfaceSeams()
{
    Seam<LocationsUi>::install(&mLocations);
    Seam<AppIcons>::install(&mIcons);
}

UserInterfaceSeams::~UserInterfaceSeams()
{
    Seam<AppIcons>::install(nullptr);
    Seam<LocationsUi>::install(nullptr);
}
