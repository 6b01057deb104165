/*
 * Adapts Qt's Fusion style to the theme: it hands out the shared theme palette, changes slider
 * clicks and tool-tip timing and swaps one icon, and leaves the rest to Fusion.
 */
#include "widgets/src/appstyle.h"

#include "widgets/src/apptheme.h"

namespace zx {

AppStyle::AppStyle()
    : QProxyStyle(QStringLiteral("fusion"))
{
    // standardPalette only returns the shared palette and never builds it, so it has to be ready
    // here.
    AppTheme::buildPalette();
}

QPalette AppStyle::standardPalette() const
{
    return AppTheme::palette;
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const
{
    switch (hint) {
    // A left click on the groove moves the handle straight there instead of by a page step.
    case SH_Slider_AbsoluteSetButtons:
        return Qt::LeftButton;
    case SH_ToolTip_WakeUpDelay:
        return 1500;
    // In milliseconds: within this time after one tip hides, the next shows without the wake-up
    // wait.
    case SH_ToolTip_FallAsleepDelay:
        return 2000;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QIcon AppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                             const QWidget* widget) const
{
    if (standardIcon == SP_LineEditClearButton)
        return AppTheme::icon(QStringLiteral(":zx/svg/erase-text"));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

} // namespace zx
