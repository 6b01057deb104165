/*
 * Registers each member with the seam of its interface on construction and clears those entries on
 * destruction.
 */
#include "app/userinterfaceseams.h"

#include "core/common/seam.h"

UserInterfaceSeams::UserInterfaceSeams()
{
    Seam<LocationsUi>::install(&mLocations);
    Seam<AppIcons>::install(&mIcons);
    Seam<ConnectionTestUi>::install(&mConnectionTest);
    Seam<UserQuestions>::install(&mQuestions);
    Seam<LocationSideTrips>::install(&mSideTrips);
    Seam<FolderOpener>::install(&mFolders);
    Seam<WatchFolderAutomationUi>::install(&mWatchFolderAutomation);
}

UserInterfaceSeams::~UserInterfaceSeams()
{
    // Cleared in the body, before the members are destroyed, so that no seam is left pointing at a
    // dead object.
    Seam<WatchFolderAutomationUi>::install(nullptr);
    Seam<FolderOpener>::install(nullptr);
    Seam<LocationSideTrips>::install(nullptr);
    Seam<ConnectionTestUi>::install(nullptr);
    Seam<UserQuestions>::install(nullptr);
    Seam<AppIcons>::install(nullptr);
    Seam<LocationsUi>::install(nullptr);
}
