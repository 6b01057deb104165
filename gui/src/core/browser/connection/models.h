#pragma once

#include "apiclient/API.h"
#include "apiclient/RemotePath.h"
#include "core/common/connection.h"
#include "core/locations/location.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <string>

class ApiConnectionThread;
class FileBrowserModel;
class FilesModelSizeRequest;

// What one panel keeps of one Location: its live connection or the attempt that makes it, the
// browser model that shows it, the folder-size request, what the server said about the user,
// and the browser's expanded folders from when the panel last left it. The registry owns one
// per Location; its state is derived from what it holds, never stored.
class Models : public QObject {
    Q_OBJECT
public:
    explicit Models(const Location::ID& id);
    ~Models() override;
    Models(const Models&) = delete;
    Models& operator=(const Models&) = delete;

    const Location::ID& locationId() const { return mLocationId; }
    // 2 with a connection, else 1 while an attempt runs, else 0.
    Connection state() const;

    const zx::velmorant::SharedApi& api() const { return mApi; }
    ApiConnectionThread* connectionThread() const { return mApiConnectionThread; }
    FileBrowserModel* browserModel() const { return mBrowserModel; }
    const std::string& serverUid() const { return mServerUid; }
    bool sandboxed() const { return mSandboxed; }

    QStringList& expandState() { return mExpandState; }
    bool expandStateSaved() const { return mExpandStateSaved; }
    void setExpandStateSaved(bool saved) { mExpandStateSaved = saved; }

    // A new attempt for the Location, not yet started; requires that none exists.
    ApiConnectionThread* startConnection(const Location& location);
    // Adopts an open connection: the browser shows the Location's saved folder and folder sizes
    // get a request of their own. Requires that the bundle has no connection yet.
    void onConnected(const Location& location, const std::string& serverUid, bool sandboxed,
                     zx::velmorant::SharedApi api);
    // Leaves neither a connection, nor an attempt, nor a size request; the browser is emptied.
    void disconnect();
    void releaseSizeRequest();
    // The folder this panel showed last (remembered across a restart): shown at once when the
    // Location is connected, else by its next connection in place of the Location's own folder,
    // which the other panel may have moved on.
    void setStartFolder(const zx::velmorant::RemotePath& folder);

private:
    void stopConnectionThread();
    void startSizeRequest(const Location& location);

    zx::velmorant::SharedApi mApi;
    Location::ID mLocationId;
    ApiConnectionThread* mApiConnectionThread = nullptr;
    std::string mServerUid;
    bool mSandboxed = false;
    std::shared_ptr<FilesModelSizeRequest> mFilesModelSizeRequest;
    FileBrowserModel* mBrowserModel = nullptr;
    QStringList mExpandState;
    bool mExpandStateSaved = false;
    zx::velmorant::RemotePath mStartFolder;
};
