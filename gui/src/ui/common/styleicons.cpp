/*
 * Draws the warning icon from the current application style at size 16.
 */
#include "ui/common/styleicons.h"

#include <QApplication>
#include <QStyle>

QIcon StyleIcons::warningIcon() const
{
    return QIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16));
}
