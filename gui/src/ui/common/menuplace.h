#pragma once

// The main window's menus and every entry's one place in them, in the order shown. A page names
// the place of each action it hands the page registry; the main window names its own.
enum class MenuPlace {
    // "&File"
    Quit,
    // "&Locations"
    NewLocation,
    ImportLocation,
    DiscoverLocations,
    LocationManager,
    // "&Transfers"
    SendReceive,
    TransferManager,
    DownloadSharedFiles,
    ConnectToSharedFolder,
    SharedLinksManager,
    WatchFoldersManager,
    // "&View"
    Log,
    // "&Help"
    Settings,
    Documentation,
    Downloads,
    Support,
    WelcomePage,
    About,
};

// Where a place stands: its menu (0 "&File" to 4 "&Help", left to right) and the separators
// around it.
struct MenuSlot {
    int menu = 0;
    bool separatorBefore = false;
    bool separatorAfter = false;
};

MenuSlot menuSlot(MenuPlace place);
