#pragma once

#include <QIcon>
#include <QToolButton>

// A themed tool button that shows its hover image while the mouse is over it.
class IconToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit IconToolButton(QWidget* parent = nullptr);
    ~IconToolButton() override = default;

    // The image at path, with path-hover for hovering and checked, path-disabled when disabled.
    void setThemedIcon(const QString& text, const QString& path, int size);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QIcon mNormalIcon;
    QIcon mHoverIcon;
};
