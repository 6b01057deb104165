#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>

class QTimer;

// Opens a collapsed folder of the browser when a drag rests on it: after 800 ms without moving
// more than 3 pixels. The view reports every drag move over a folder row and asks to stop over
// anything else; it expands the row when expandRequested arrives.
class BrowserHoverExpander : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 800;
    static constexpr int kTolerancePx = 3;

    explicit BrowserHoverExpander(QObject* parent = nullptr);

    // A drag move over a folder row (the view's own index) at a position.
    void hoverFolder(const QModelIndex& row, bool collapsed, const QPoint& position);
    void stop();
    bool isWaiting() const;
    const QPersistentModelIndex& hoveredRow() const { return mHoverIndex; }
    const QPoint& hoverPosition() const { return mHoverPosition; }

signals:
    void expandRequested(QPersistentModelIndex row);

private:
    void expire();

    QTimer* mTimer;
    QPoint mHoverPosition;
    QPersistentModelIndex mHoverIndex;
};
