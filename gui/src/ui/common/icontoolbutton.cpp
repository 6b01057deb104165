/*
 * Swaps a tool button between two prepared icons as the mouse enters and leaves. setThemedIcon()
 * fills both and shows the normal one, so it has to run before hovering has an image to show.
 */
#include "ui/common/icontoolbutton.h"

#include "widgets/theme/themeicons.h"

IconToolButton::IconToolButton(QWidget* parent)
    : QToolButton(parent)
{
}

void IconToolButton::setThemedIcon(const QString& text, const QString& path, int size)
{
    const QSize iconSize(size, size);
    mNormalIcon = AppTheme::icon(QString());
    mNormalIcon.addFile(path, iconSize, QIcon::Normal, QIcon::Off);
    // Qt asks for the On image when the button is checked, so it needs no mouse.
    mNormalIcon.addFile(path + QStringLiteral("-hover"), iconSize, QIcon::Normal, QIcon::On);
    mNormalIcon.addFile(path + QStringLiteral("-disabled"), iconSize, QIcon::Disabled, QIcon::Off);
    mHoverIcon = AppTheme::icon(QString());
    mHoverIcon.addFile(path + QStringLiteral("-hover"), iconSize, QIcon::Normal, QIcon::Off);
    setIconSize(iconSize);
    setIcon(mNormalIcon);
    setText(text);
}

void IconToolButton::enterEvent(QEnterEvent*)
{
    if (isEnabled())
        setIcon(mHoverIcon);
}

void IconToolButton::leaveEvent(QEvent*)
{
    if (isEnabled())
        setIcon(mNormalIcon);
}
