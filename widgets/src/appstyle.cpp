#include "widgets/src/appstyle.h"

#include "widgets/src/apptheme.h"
#include "widgets/src/contrast.h"

#include <QStyleOptionViewItem>

namespace zx {

AppStyle::AppStyle()
    : QProxyStyle(QStringLiteral("fusion"))
{
    AppTheme::buildPalette();
    mExpandedBaseSheet = AppTheme::prepareStyleSheet(AppTheme::baseStyleSheet);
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
    case SH_Slider_AbsoluteSetButtons:
        return Qt::LeftButton;
    case SH_ToolTip_WakeUpDelay:
        return 1500;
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

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const
{
    const auto* item = element == CE_ItemViewItem ? qstyleoption_cast<const QStyleOptionViewItem*>(option) : nullptr;
    // Disabled cells are exempt; selected ones are drawn on the selection the sheet paints.
    if (!item || !(item->state & State_Enabled) || (item->state & State_Selected)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    QStyleOptionViewItem readable(*item);
    QColor background = readable.palette.color(
        readable.features & QStyleOptionViewItem::Alternate ? QPalette::AlternateBase : QPalette::Base);
    if (readable.backgroundBrush.style() == Qt::SolidPattern && readable.backgroundBrush.color().alpha() == 255)
        background = readable.backgroundBrush.color();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        readable.palette.setColor(group, QPalette::Text,
                                  contrast::readableOn(readable.palette.color(group, QPalette::Text), background));
    QProxyStyle::drawControl(element, &readable, painter, widget);
}

} // namespace zx
