#pragma once

class QWidget;
class SendReceiveWidget;

// What a page may ask of the navigation bar that holds it. Pages below the main window's folder
// reach the bar through this, never through its class.
class PageHost {
public:
    virtual ~PageHost() = default;

    virtual SendReceiveWidget* sendReceiveWidget() const = 0;
    virtual void showSendReceivePanel() = 0;

    // The host that parents page; null, with an error logged, when page is not on a host.
    static PageHost* of(const QWidget* page);
};
