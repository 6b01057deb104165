#pragma once

#include <QIcon>
#include <QToolButton>

namespace zx {
class Throbber;
}

// A tool button with a counted label beside its icon; the icon can give way to a busy animation.
class ThrobberIconButton : public QToolButton {
    Q_OBJECT
public:
    explicit ThrobberIconButton(QWidget* parent = nullptr);

    void setLabelAndIcon(const QString& label, const QString& iconPath);
    void setCount(int count);

    // Callers start and stop the animation directly.
    zx::Throbber* throbber() const { return mThrobber; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void onThrobberImage(const QPixmap& pixmap);

    zx::Throbber* mThrobber = nullptr;
    QIcon mIcon;
    QIcon mHoverIcon;
    QString mLabel;
};
