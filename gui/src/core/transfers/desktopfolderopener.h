#pragma once

#include "core/transfers/folderopener.h"

// Opens folders with the desktop's URL handler.
class DesktopFolderOpener : public FolderOpener {
public:
    void openFolder(const QUrl& url) override;
};
