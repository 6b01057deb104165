/*
 * Takes one Location from no connection through an attempt to a live one and back.
 * startConnection() prepares the attempt, onConnected() replaces it with the open API, fills the
 * browser and starts the size request, and disconnect() undoes this. Calls into the browser model
 * can let other work run, so onConnected() tests after them whether it may go on.
 */
#include "core/browser/connection/models.h"

#include "arch/Logger.h"
#include "core/browser/connection/apiconnectionthread.h"
#include "core/browser/connection/filesmodelsizerequest.h"
#include "core/browser/tree/filebrowsermodel.h"

#include <QPointer>
#include <utility>

using zx::velmorant::RemotePath;

namespace {
// The server gate refuses older servers; this only turns the version check on.
constexpr int kMinimumApiVersion = 43;
} // namespace

Models::Models(const Location::ID& id)
    : mLocationId(id)
    , mBrowserModel(new FileBrowserModel)
{
    mBrowserModel->setShowNoAccess(true);
    mBrowserModel->setApi(nullptr, mLocationId);
}

Models::~Models()
{
    releaseSizeRequest();
    stopConnectionThread();
    // A model whose command waits is still in use below: it goes once that call has returned.
    mBrowserModel->dispose();
    mBrowserModel = nullptr;
    mApi.reset();
}

Connection Models::state() const
{
    // A connection counts first, even while an attempt is still held.
    if (mApi)
        return connection_state::Connected;
    return mApiConnectionThread ? connection_state::Connecting : connection_state::NotConnected;
}

void Models::releaseSizeRequest()
{
    // Dropping the last reference ends the worker through the deleter that
    // makeFilesModelSizeRequest() set.
    mFilesModelSizeRequest.reset();
}

void Models::stopConnectionThread()
{
    // Never waits on the GUI thread for a server or a name resolver.
    ApiConnectionThread::dispose(mApiConnectionThread);
    // Cleared so that state() no longer reports Connecting and the next startConnection() passes
    // its assertion.
    mApiConnectionThread = nullptr;
}

ApiConnectionThread* Models::startConnection(const Location& location)
{
    // A second attempt would overwrite the pointer to the first, leaving nothing to dispose of it
    // by. Ordinary release builds drop this assertion, so callers have to keep the rule
    // themselves.
    Q_ASSERT(!mApiConnectionThread);
    mApiConnectionThread = new ApiConnectionThread;
    mApiConnectionThread->setMinimumApiVersion(kMinimumApiVersion);
    mApiConnectionThread->setLocationId(location.mId);
    mApiConnectionThread->setHost(location.mAddress);
    mApiConnectionThread->setPort(location.mApiControlPort);
    mApiConnectionThread->setCredentials(location.mLogin);
    mApiConnectionThread->setTrustedIdentity(QString::fromStdString(location.hostIdentityForCheck()),
                                             location.certificateCheck());
    mBrowserModel->setConnectionState(connection_state::Connecting);
    return mApiConnectionThread;
}

void Models::onConnected(const Location& location, const std::string& serverUid, bool sandboxed,
                         zx::velmorant::SharedApi api)
{
    stopConnectionThread();
    mApi = std::move(api);
    mServerUid = serverUid;
    mSandboxed = sandboxed;
    // Each listing waits for the server while other work runs, which may remove this bundle.
    const QPointer<Models> self(this);
    // self is a local, so it can be tested even when this object is gone; no member may be read
    // before that.
    if (!mBrowserModel->setApi(mApi, mLocationId) || !self)
        return;
    mBrowserModel->setConnectionState(connection_state::Connected);
    RemotePath start = RemotePath(pathToText(location.mNavigation).toStdString());
    // The remembered folder wins over the Location's own and is emptied as it is taken, so it
    // serves one connection only. A later one starts from mNavigation unless setStartFolder() is
    // called again.
    if (!mStartFolder.empty())
        start = std::exchange(mStartFolder, RemotePath());
    if (!mBrowserModel->setStartPath(start) || !self)
        return;
    // Loading the start folder can lose the connection; the registry has dropped it then.
    if (!mApi) {
        LOG_ERROR("%s", "Uncaught connection destruction.");
        return;
    }
    startSizeRequest(location);
}

void Models::startSizeRequest(const Location& location)
{
    mFilesModelSizeRequest = makeFilesModelSizeRequest(location.mAddress.toStdString(), location.mApiControlPort,
                                                       location.mLogin, location.hostIdentityForCheck(),
                                                       location.certificateCheck());
    // The worker may start before the signals are connected: its queue is empty until
    // directorySizeRequested reaches queueDirectory(), so no answer can come too early.
    mFilesModelSizeRequest->startOnce();
    FilesModelSizeRequest* request = mFilesModelSizeRequest.get();
    // The request is the context object, so the connection ends with it and the raw pointer cannot
    // outlive it. Capturing the shared pointer instead would let the connection keep the request
    // alive.
    connect(mBrowserModel, &FileBrowserModel::directorySizeRequested, request,
            [request](const std::string& path, const QPersistentModelIndex& index) {
                request->queueDirectory(RemotePath(path), index);
            });
    connect(request, &FilesModelSizeRequest::directorySize, mBrowserModel, &FileBrowserModel::storeDirectorySize);
    connect(request, &FilesModelSizeRequest::error, mBrowserModel, &FileBrowserModel::reportDirectorySizeError);
}

void Models::setStartFolder(const RemotePath& folder)
{
    if (mApi)
        mBrowserModel->setStartPath(folder);
    else
        mStartFolder = folder;
}

void Models::disconnect()
{
    // Dropped first, so that code run by the calls below sees no connection; onConnected() relies
    // on this when it tests mApi after loading the start folder. mStartFolder is left alone for
    // the next connection.
    mApi.reset();
    mBrowserModel->setApi(nullptr, Location::ID());
    stopConnectionThread();
    releaseSizeRequest();
    mBrowserModel->setConnectionState(connection_state::NotConnected);
    mExpandState.clear();
}
