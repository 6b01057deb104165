#pragma once

class QUuid;
class QWidget;
class SendReceiveWidget;

// What a page may ask of the navigation bar that holds it. Pages below the main window's folder
// reach the bar through this, never through its class.
class PageHost {
public:
    virtual ~PageHost() = default;

    virtual SendReceiveWidget* sendReceiveWidget() const = 0;
    virtual void showSendReceivePanel() = 0;
    // For pages that sit before the send-and-receive page: refreshes its file browsers that show
    // the Location (and the Local one too when asked).
    virtual void refreshLocationViews(const QUuid& id, bool includeLocal) = 0;

    // The host that parents page; null, with an error logged, when page is not on a host.
    static PageHost* of(const QWidget* page);
};
