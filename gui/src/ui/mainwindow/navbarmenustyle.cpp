/*
 * Makes small icons 24 pixels and leaves all other metrics to the base style.
 */
#include "ui/mainwindow/navbarmenustyle.h"

int NavBarMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == QStyle::PM_SmallIconSize)
        return 24;
    return zx::AppStyle::pixelMetric(metric, option, widget);
}
