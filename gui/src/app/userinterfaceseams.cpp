#include "app/userinterfaceseams.h"

#include "core/common/seam.h"

UserInterfaceSeams::UserInterfaceSeams()
{
    Seam<LocationsUi>::install(&mLocations);
    Seam<AppIcons>::install(&mIcons);
    Seam<UserQuestions>::install(&mQuestions);
}

UserInterfaceSeams::~UserInterfaceSeams()
{
    Seam<UserQuestions>::install(nullptr);
    Seam<AppIcons>::install(nullptr);
    Seam<LocationsUi>::install(nullptr);
}
