#pragma once

class QString;
class QUuid;
class QWidget;
class RecvTransfersModel;
class SendReceiveWidget;
class TransfersModel;

// What a page may ask of the navigation bar that holds it. Pages below the main window's folder
// reach the bar through this, never through its class.
class PageHost {
public:
    // The pages' places in the bar's stack; each page's install function names its own.
    enum Page {
        TransfersPage = 0,
        SendReceivePage = 1,
        LocationsPage = 2,
        SharedLinksPage = 3,
        WelcomePageIndex = 4,
        LogPage = 5,
        WatchFoldersPage = 6
    };

    virtual ~PageHost() = default;

    virtual SendReceiveWidget* sendReceiveWidget() const = 0;
    virtual void showSendReceivePanel() = 0;
    // For pages that sit before the send-and-receive page: refreshes its file browsers that show
    // the Location (and the Local one too when asked).
    virtual void refreshLocationViews(const QUuid& id, bool includeLocal) = 0;

    // The page at a stack index, once created; null on a host without it.
    virtual QWidget* page(int /*index*/) const { return nullptr; }
    virtual TransfersModel* transfersModel() const { return nullptr; }
    virtual RecvTransfersModel* recvTransfersModel() const { return nullptr; }
    virtual void showTransfersPanel() {}
    virtual void showLocationsPanel() {}
    virtual void showSharedLinksPanel() {}
    virtual void showWelcomePanel() {}
    virtual void showLogPanel() {}
    virtual void showWatchFoldersPanel() {}

    // What a page asks of the main window; the bar passes each on as its signal of that name.
    virtual void requestUploadToSharedPath() {}
    virtual void requestPasteLinkDialog() {}
    virtual void requestNewLocation() {}
    virtual void requestImportLocation() {}
    virtual void requestDiscoverLocation() {}
    virtual void requestLinkAction(const QString& /*link*/) {}

    // The host that holds page among its descendants; null, with an error logged, when page is not
    // on a host.
    static PageHost* of(const QWidget* page);
};
