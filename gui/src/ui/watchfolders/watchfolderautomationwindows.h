#pragma once

#include "core/sendreceive/watchfolderautomationui.h"

// The real automation dialog behind the send side's request.
class WatchFolderAutomationWindows : public WatchFolderAutomationUi {
public:
    int createWatchFolderAutomation(bool optional, const Location::ID& id, const QString& path,
                                    QString& message) override;
};
