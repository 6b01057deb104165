#pragma once

class QUrl;

// Shows a local folder in the desktop's file manager. Reached through Seam<FolderOpener>: app/
// installs the desktop's handler, tests install a recorder.
class FolderOpener {
public:
    virtual ~FolderOpener() = default;
    // url is always the file URL of an existing local directory.
    virtual void openFolder(const QUrl& url) = 0;
};
