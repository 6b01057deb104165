#pragma once

#include "core/locations/location.h"

#include <QString>

// The automation dialog a Location panel asks for, which lives above the send side. app/ installs
// the real dialog (Seam<WatchFolderAutomationUi>); tests install a scripted answer. With none
// installed nothing is created.
class WatchFolderAutomationUi {
public:
    virtual ~WatchFolderAutomationUi() = default;

    // 0 when an automation was created, 1 otherwise; message says which. Optional offers the
    // dialog as a step the user may skip.
    virtual int createWatchFolderAutomation(bool optional, const Location::ID& id, const QString& path,
                                            QString& message) = 0;
};
