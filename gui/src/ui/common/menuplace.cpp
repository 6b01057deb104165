#include "ui/common/menuplace.h"

#include <array>

namespace {

enum Menu { File, Locations, Transfers, View, Help };

// One row a place, in the order of MenuPlace.
constexpr std::array<MenuSlot, 18> kSlots{{
    {File, false, false},      // Quit
    {Locations, false, false}, // NewLocation
    {Locations, false, false}, // ImportLocation
    {Locations, false, false}, // DiscoverLocations
    {Locations, true, true},   // LocationManager: the menu ends with a separator
    {Transfers, false, false}, // SendReceive
    {Transfers, true, false},  // TransferManager
    {Transfers, true, false},  // DownloadSharedFiles
    {Transfers, false, false}, // ConnectToSharedFolder
    {Transfers, false, false}, // SharedLinksManager
    {Transfers, true, false},  // WatchFoldersManager
    {View, false, false},      // Log
    {Help, false, false},      // Settings
    {Help, true, false},       // Documentation
    {Help, false, false},      // Downloads
    {Help, false, false},      // Support
    {Help, false, false},      // WelcomePage
    {Help, true, false},       // About
}};

static_assert(kSlots.size() == size_t(MenuPlace::About) + 1, "one slot a place");

} // namespace

MenuSlot menuSlot(MenuPlace place)
{
    return kSlots[size_t(place)];
}
