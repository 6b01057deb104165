#pragma once

#include "core/transfers/desktopfolderopener.h"
#include "ui/common/styleicons.h"
#include "ui/common/userdialogs.h"
#include "ui/diagnostics/connectiontestwindows.h"
#include "ui/locations/locationsdialogs.h"
#include "ui/locations/sidetripwindows.h"
#include "ui/watchfolders/watchfolderautomationwindows.h"

// The windows' answers to what the widget-free services ask of them, installed for as long as
// this object lives.
class UserInterfaceSeams {
public:
    UserInterfaceSeams();
    ~UserInterfaceSeams();
    UserInterfaceSeams(const UserInterfaceSeams&) = delete;
    UserInterfaceSeams& operator=(const UserInterfaceSeams&) = delete;

private:
    LocationsDialogs mLocations;
    StyleIcons mIcons;
    ConnectionTestWindows mConnectionTest;
    UserDialogs mQuestions;
    SideTripWindows mSideTrips;
    DesktopFolderOpener mFolders;
    WatchFolderAutomationWindows mWatchFolderAutomation;
};
