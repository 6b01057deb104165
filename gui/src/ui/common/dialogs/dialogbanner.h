#pragma once

#include <QFrame>
#include <QPoint>

class QLabel;

// The coloured strip at the top of a frameless dialog: title, optional brand mark and close
// button. Dragging it reports the cursor movement; its colour follows hover, the seriousness
// of the question (kind) and the theme.
class DialogBanner : public QFrame {
    Q_OBJECT

public:
    enum class Kind { Normal = 0, Alert = 1, Fatal = 2 };
    enum class Size { Normal = 0, Compact = 1 };
    enum Flag { Logo = 1, Lettermark = 2, CloseButton = 4 };

    explicit DialogBanner(QWidget* parent = nullptr, const QString& title = QString(), int flags = CloseButton);

    void setTitle(const QString& title);
    QString title() const;

    // Callers change mKind or mHoverHighlight and then call updateStyle(false).
    void updateStyle(bool highlighted);
    void updateLogo();

    Kind mKind = Kind::Normal;
    Size mSize = Size::Normal;
    bool mHoverHighlight = true;

signals:
    void close();
    // The cursor movement since the last report, not a position.
    void dragged(QPoint pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void addLogoLabel();
    void addTitleLabel(const QString& title);
    void addCloseButton();
    void stopDragging();
    QSize logoSize() const;

    QLabel* mTitleLabel = nullptr;
    QLabel* mLogoLabel = nullptr;
    int mFlags;
    bool mDragging = false;
    QPoint mLastCursorPos;
    bool mHighlighted = false;
};
